// SPDX-License-Identifier: MIT
// random_test.cpp: one seed, one sequence, on every build; Random(0) draws nothing.
#include <gtest/gtest.h>

#include <array>

#include "headless_options.h"
#include "platform/pc/random.h"

namespace platform {
namespace {

// Checks the random numbers at two levels: through HeadlessMachine, which takes its seed from the
// options when SeedRandom is called, and through a bare RandomGenerator with SeedGenerator and
// NextRandom. Draw collects a run of values from a machine so that two runs can be compared whole.
std::vector<std::uint32_t> Draw(Machine& machine, std::uint32_t n, int count) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(machine.Random(n));
    return values;
}

TEST(Random, SameSeedSameSequence) {
    Options options = testing::TestOptions();
    options.seed = 42;
    HeadlessMachine a(platform::PrepareMachine(options).value()),
        b(platform::PrepareMachine(options).value());
    a.SeedRandom();
    b.SeedRandom();
    EXPECT_EQ(Draw(a, 1000, 200), Draw(b, 1000, 200));
    options.seed = 43;
    HeadlessMachine c(platform::PrepareMachine(options).value());
    c.SeedRandom();
    a.SeedRandom();  // seeded once: a second call changes nothing
    // The machine a has drawn 200 values already, so this compares its draws 201 to 250 with the
    // first 50 of c.
    EXPECT_NE(Draw(a, 1000, 50), Draw(c, 1000, 50));
}

TEST(Random, AlgorithmIsFixed) {
    // Pinned so a seed replays the same game whatever the compiler or library.
    RandomGenerator generator;
    SeedGenerator(generator, 1);
    std::array<std::uint32_t, 6> got{};
    for (auto& v : got) v = NextRandom(generator, 1000000);
    // The bound of 1000000 is part of the pinned result: a change in how a draw is brought into
    // range breaks this as much as a change in the generator.
    EXPECT_EQ(got, (std::array<std::uint32_t, 6>{26285, 258262, 765206, 743547, 358498, 637202}));
}

TEST(Random, ZeroGivesZeroAndDoesNotAdvance) {
    Options options = testing::TestOptions();
    HeadlessMachine a(platform::PrepareMachine(options).value()),
        b(platform::PrepareMachine(options).value());
    a.SeedRandom();
    b.SeedRandom();
    std::vector<std::uint32_t> withZeros, without;
    for (int i = 0; i < 20; ++i) {
        // The extra call is made on a alone. If it used up a step, the two lists would drift apart
        // from the first value.
        EXPECT_EQ(a.Random(0), 0u);
        withZeros.push_back(a.Random(360));
        without.push_back(b.Random(360));
    }
    EXPECT_EQ(withZeros, without);
}

TEST(Random, StaysInRangeAndReachesEveryValue) {
    RandomGenerator generator;
    SeedGenerator(generator, 7);
    for (const std::uint32_t n : {1u, 2u, 3u, 7u, 100u}) {
        std::vector<int> hits(n, 0);
        // On average 200 hits for each value, so a value with none points to a fault in the range
        // reduction and not to chance. The fixed seed gives the same outcome on each run.
        for (std::uint32_t i = 0; i < 200 * n; ++i) {
            const std::uint32_t v = NextRandom(generator, n);
            ASSERT_LT(v, n);
            ++hits[v];
        }
        for (std::uint32_t v = 0; v < n; ++v) EXPECT_GT(hits[v], 0) << v << " of " << n;
    }
    for (int i = 0; i < 100; ++i) EXPECT_LT(NextRandom(generator, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace platform
