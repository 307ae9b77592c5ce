#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace sondrel {

// The process-wide random source (the system's entropy by default). Tests seed it.
class Random {
public:
    using Engine = std::mt19937_64;
    static Engine& engine();
    static void seedForTesting(std::uint64_t seed);
    static void reseedFromSystem();

    // A uniformly distributed integer in [0, bound). bound must be > 0.
    static std::uint64_t below(std::uint64_t bound);

    // Fisher–Yates shuffle in place.
    template <typename Container>
    static void shuffle(Container& items)
    {
        const auto n = std::size(items);
        for (std::size_t i = n; i > 1; --i) {
            const auto j = std::size_t(below(i));
            using std::swap;
            swap(items[i - 1], items[j]);
        }
    }
};

}  // namespace sondrel
