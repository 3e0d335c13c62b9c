// SPDX-License-Identifier: MIT
// platform/pc/random.h: the program's one random generator, xoshiro256** seeded through SplitMix64.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

struct RandomGenerator {
    std::array<std::uint64_t, 4> state{};
};

void SeedGenerator(RandomGenerator& generator, std::uint64_t seed);
// Uniform in 0..n-1 by rejection (no modulo bias); n = 0 gives 0 and leaves the state alone.
std::uint32_t NextRandom(RandomGenerator& generator, std::uint32_t n);

}  // namespace platform
