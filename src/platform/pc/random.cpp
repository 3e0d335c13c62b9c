// SPDX-License-Identifier: MIT
// platform/pc/random.cpp: xoshiro256** with SplitMix64 seeding; fixed so a seed means the same game anywhere.
#include "platform/pc/random.h"

namespace platform {

static std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

static std::uint64_t Next(RandomGenerator& g) {
    auto& s = g.state;
    const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

void SeedGenerator(RandomGenerator& generator, std::uint64_t seed) {
    for (auto& word : generator.state) word = SplitMix64(seed);
}

std::uint32_t NextRandom(RandomGenerator& generator, std::uint32_t n) {
    if (n == 0) return 0;
    // Values below 2^32 mod n would make the low results more likely: draw again.
    const std::uint32_t reject = static_cast<std::uint32_t>(-n) % n;
    for (;;) {
        const std::uint32_t r = static_cast<std::uint32_t>(Next(generator) >> 32);
        if (r >= reject) return r % n;
    }
}

}  // namespace platform
