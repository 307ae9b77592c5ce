/*
 * Draws random integers from one engine, built and seeded on first use and then shared by the
 * methods here.
 */
#include "platform/Random.h"

namespace sondrel {

Random::Engine& Random::engine()
{
    static Engine engine{std::random_device{}()};
    return engine;
}

void Random::seedForTesting(std::uint64_t seed) { engine().seed(seed); }

void Random::reseedFromSystem()
{
    std::random_device device;
    engine().seed((std::uint64_t(device()) << 32) ^ device());
}

std::uint64_t Random::below(std::uint64_t bound)
{
    // Both ends are included, so a bound of 6 draws 0 to 5.
    std::uniform_int_distribution<std::uint64_t> dist(0, bound - 1);
    return dist(engine());
}

}  // namespace sondrel
