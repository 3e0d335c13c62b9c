// SPDX-License-Identifier: MIT
// memory_pool_test.cpp: byte accounting of the pool and the out-of-memory exit.
#include <gtest/gtest.h>

#include <algorithm>

#include "headless_options.h"
#include "platform/pc/memory_pool.h"

namespace platform {
namespace {

// Checks the pool's accounting directly through TakePoolBlock and GivePoolBlock, then through a
// machine whose pool size comes from the options. Taking a block lowers the free count by exactly
// its size and giving back its start address raises it again, with no overhead counted. The pool
// functions report a refusal as null or false, whereas the machine's TakeBlock ends the process.
TEST(MemoryPool, CountsEveryByteTakenAndGiven) {
    MemoryPool pool{204800, {}};
    std::uint8_t* font = TakePoolBlock(pool, 4096);
    std::uint8_t* a = TakePoolBlock(pool, 64000);
    std::uint8_t* b = TakePoolBlock(pool, 64000);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.freeBytes, 204800u - 4096 - 2 * 64000);
    EXPECT_TRUE(GivePoolBlock(pool, a));
    EXPECT_EQ(pool.freeBytes, 204800u - 4096 - 64000);
    EXPECT_FALSE(GivePoolBlock(pool, a)) << "a block goes back once";
    EXPECT_FALSE(GivePoolBlock(pool, b + 1)) << "only block starts count";
    EXPECT_TRUE(GivePoolBlock(pool, font));
    EXPECT_TRUE(GivePoolBlock(pool, b));
    EXPECT_EQ(pool.freeBytes, 204800u);
}

TEST(MemoryPool, GivesExactlyWhatIsFreeAndNoMore) {
    MemoryPool pool{1000, {}};
    // One byte too many is refused and leaves the count alone; a request for exactly what is free
    // succeeds.
    EXPECT_EQ(TakePoolBlock(pool, 1001), nullptr);
    EXPECT_EQ(pool.freeBytes, 1000u);
    EXPECT_NE(TakePoolBlock(pool, 1000), nullptr);
    EXPECT_EQ(pool.freeBytes, 0u);
    EXPECT_NE(TakePoolBlock(pool, 0), nullptr) << "an empty block still has an address";
}

TEST(MemoryPool, BlocksAreZeroFilledEvenWhenReused) {
    MemoryPool pool{64000, {}};
    std::uint8_t* first = TakePoolBlock(pool, 64000);
    // The pattern makes sure that old contents would show if the second block landed on the same
    // memory.
    std::fill(first, first + 64000, std::uint8_t{0xAB});
    GivePoolBlock(pool, first);
    std::uint8_t* second = TakePoolBlock(pool, 64000);
    EXPECT_TRUE(std::all_of(second, second + 64000, [](std::uint8_t v) { return v == 0; }));
}

TEST(MemoryPool, MachineStartsWithTheFreeMemoryOption) {
    Options options = testing::TestOptions();
    options.freeMemory = 204799;
    HeadlessMachine machine(platform::PrepareMachine(options).value());
    EXPECT_EQ(machine.FreeMemory(), 204799u);
    std::uint8_t* block = machine.TakeBlock(64000);
    EXPECT_EQ(machine.FreeMemory(), 204799u - 64000);
    machine.GiveBlock(block);
    // Giving back null is allowed and does not change the count.
    machine.GiveBlock(nullptr);
    EXPECT_EQ(machine.FreeMemory(), 204799u);
}

TEST(MemoryPoolDeathTest, ABlockThePoolCannotGiveEndsWithTwelve) {
    Options options = testing::TestOptions();
    options.freeMemory = 100000;
    // The block runs in a child process, so its exit does not end the test program. The first
    // 64000 of 100000 bytes leave 36000, too few for the second.
    EXPECT_EXIT(
        {
            HeadlessMachine machine(platform::PrepareMachine(options).value());
            machine.TakeBlock(64000);
            machine.TakeBlock(64000);
        },
        ::testing::ExitedWithCode(12), "out of memory");
}

}  // namespace
}  // namespace platform
