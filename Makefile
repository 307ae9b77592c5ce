BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Most tests wait on playback, servers and timers more than they compute: run two more at once than there are
# cores. Those that judge real time (label real_time) run after them, alone whatever this says, and each is tried
# again after a failure, up to three attempts (scripts/run-tests).
TEST_JOBS ?= $(shell echo $$(( $$(nproc) + 2 )))
# A compiler cache (when installed) shared by checkouts in any folder.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: deps configure build run test bench screenshots fuzz build-sanitize test-sanitize clean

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
	@cd $(BUILD_DIR) && $(CURDIR)/scripts/run-tests $(TEST_JOBS)

# The benchmarks are built by `make build` too; this builds only them.
bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# Renders the main windows with a demo library into $(BUILD_DIR)/screenshots/*.png (not part of make test).
screenshots: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target sondrel-screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tools/sondrel-screenshots $(BUILD_DIR)/screenshots

# libFuzzer targets for every reader of outside input, each run FUZZ_SECONDS (default 60); not part of test.
fuzz: deps
	@./scripts/fuzz

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder (the tests and the
# application only: no benchmarks or tools).
SANITIZE_DIR ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-sanitize: deps
	@if [ ! -f $(SANITIZE_DIR)/build.ninja ]; then \
		cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_SANITIZE=ON \
			-DSONDREL_BUILD_EXTRAS=OFF; \
	fi
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)

test-sanitize: build-sanitize
	@cd $(SANITIZE_DIR) && $(SANITIZER_ENV) $(CURDIR)/scripts/run-tests $(TEST_JOBS)

clean:
	@rm -rf $(BUILD_DIR)
