#pragma once

// The membership shield's generator: a 64-bit linear congruential generator (Knuth's MMIX constants)
// started at |seed| + 1, whose draws are the top 31 bits of the state divided by 2^31.

#include <cstdint>

namespace sondrel {

class ShieldRandom {
public:
    // Every 64-bit seed is accepted: the magnitude is taken in unsigned arithmetic, so the most
    // negative seed does not overflow.
    explicit ShieldRandom(std::int64_t seed) : m_state(magnitude(seed) + 1) {}

    static std::uint64_t magnitude(std::int64_t seed)
    {
        const auto bits = static_cast<std::uint64_t>(seed);
        return seed < 0 ? 0 - bits : bits;
    }

    // The next draw, in [0, 1).
    double next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 33) / 2147483648.0;
    }

    std::uint64_t state() const { return m_state; }

private:
    std::uint64_t m_state;
};

}  // namespace sondrel
