BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench screenshots clean

deps:
	@./scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/sondrel

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# Renders the main windows with a demo library into $(BUILD_DIR)/screenshots/*.png (not part of make test).
screenshots: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target sondrel-screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tools/sondrel-screenshots $(BUILD_DIR)/screenshots

clean:
	@rm -rf $(BUILD_DIR)
