// SPDX-License-Identifier: MIT
// clock_test.cpp: the headless machine's virtual clock, its event points and its ways out.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "headless_options.h"
#include "input/keyboard.h"
#include "support/build_features.h"
#include "support/indexed_png.h"
#include "support/run_fizzlark.h"
#include "video/palette.h"
#include "video/screen.h"

namespace platform {
namespace {

// Runs the headless machine on time that moves only through its own calls, then compares NowUs
// with exact microsecond totals. Waits, key reads and screen writes each add a known amount. The
// scripted tests write an event script, prepare a machine from it, and watch at which call each
// event takes effect. An event waits for the next call that looks at the script, so the order of
// waits and reads decides each result. The death tests run in a child process, because there the
// exit code is the result.
TEST(Clock, FadeInOfFiveTakesExactly325Milliseconds) {
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    video::PaletteState palette;
    const std::uint64_t start = machine.NowUs();
    video::FadeIn(machine, palette, 5);
    EXPECT_EQ(machine.NowUs() - start, 325000u);
    video::FadeOut(machine, palette, 0);
    // Still measured from the same start, so an unchanged total means the fade of 0 added nothing.
    EXPECT_EQ(machine.NowUs() - start, 325000u) << "a fade of 0 does not wait";
}

// Tick k falls at k * 1000000 / 70, rounded down from the whole product, so the error never builds
// up: tick 70 is exactly 1000000, where 70 steps of 14285 would give 999950. The answer is
// strictly later than the time passed in, so 14285 gives 28571.
TEST(Clock, RetraceTicksAreFlooredSeventiethsOfASecond) {
    const struct {
        std::uint64_t now, next;
    } cases[] = {
        {0, 14285},     {1, 14285},     {14284, 14285},    {14285, 28571},
        {28570, 28571}, {28571, 42857}, {999999, 1000000}, {1000000, 1014285},
    };
    for (const auto& c : cases) EXPECT_EQ(NextRetraceUs(c.now), c.next) << c.now;
}

TEST(Clock, RetraceWaitDuringARetraceReturnsAtTheNextOne) {
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    machine.WaitRetrace();
    EXPECT_EQ(machine.NowUs(), 14285u);
    machine.WaitRetrace();
    EXPECT_EQ(machine.NowUs(), 28571u) << "already on a tick: a whole frame later";
    // Moves to 38571, between two ticks, so the next wait is only the rest of the frame, to 42857.
    machine.WaitMs(10);
    machine.WaitRetrace();
    EXPECT_EQ(machine.NowUs(), 42857u);
}

TEST(Clock, KeyReadsCostOneMicrosecondAndScreenWritesTheVramCost) {
    Options options = testing::TestOptions();
    // Set here so that the total below rests on the test's own number and not on the default.
    options.vramCostUs = 4000;
    HeadlessMachine machine(platform::PrepareMachine(options).value());
    input::KeyTable keys;
    input::InstallKeyboard(machine, keys);
    for (int i = 0; i < 5; ++i) input::KeyDown(machine, keys, input::key::Space);
    EXPECT_EQ(machine.NowUs(), 5u);
    std::uint8_t* work = machine.TakeBlock(video::kScreenBytes);
    video::CopyScreen(machine, work, machine.VideoMemory());
    video::ClearScreen(machine, machine.VideoMemory(), 3);
    // 5 us of key reads plus two full-screen writes to video memory at 4000 us each.
    EXPECT_EQ(machine.NowUs(), 8005u);
    // The destination decides the cost: copying out of video memory adds nothing.
    video::CopyScreen(machine, machine.VideoMemory(), work);
    video::ClearScreen(machine, work, 0);
    EXPECT_EQ(machine.NowUs(), 8005u) << "off-screen writes are free";
}

// Each test gets a fresh directory that holds both its script and its snapshots. Script times are
// in milliseconds, so 0.002 is 2 us.
class ScriptedClock : public ::testing::Test {
protected:
    fizztest::TempDir dir;

    Options WithScript(const std::string& text) {
        fizztest::WriteFileBytes(dir.File("script.txt"), text);
        Options options = testing::TestOptions();
        options.script = dir.File("script.txt");
        options.snapshotDir = dir.Path();
        return options;
    }
};

// The six reads start at 0, 1, 2, 3, 4 and 5 us. The press at 2 us shows in the third read and the
// release at 4 us in the fifth; if the clock moved before the events were applied, each change
// would show one read earlier.
TEST_F(ScriptedClock, EventsApplyOnEntryToAReadBeforeTheClockMoves) {
    HeadlessMachine machine(
        platform::PrepareMachine(WithScript("0.002 down Space\n0.004 up Space\n")).value());
    input::KeyTable keys;
    input::InstallKeyboard(machine, keys);
    std::vector<bool> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(input::KeyDown(machine, keys, input::key::Space));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true, false, false}));
}

TEST_F(ScriptedClock, NothingAppliesInsideAWait) {
    HeadlessMachine machine(
        platform::PrepareMachine(WithScript("5 down Space\n6 up Space\n")).value());
    input::KeyTable keys;
    input::InstallKeyboard(machine, keys);
    machine.WaitMs(10);
    // The table is looked at directly, because input::KeyDown is itself an event point and would
    // apply the waiting keys.
    EXPECT_EQ(keys.KeyDown[input::key::Space], 0) << "applied only at the next event point";
    EXPECT_FALSE(input::KeyDown(machine, keys, input::key::Space)) << "down and up, in file order";
}

TEST_F(ScriptedClock, BytesWithoutAHookAreDropped) {
    HeadlessMachine machine(
        platform::PrepareMachine(WithScript("0 down Space\n0 bytes E0 48\n")).value());
    // Both events are due at 0, so they come up while no handler is installed. Were they kept for
    // a later hook, the two reads below would find the keys held.
    machine.WaitMs(1);
    input::KeyTable keys;
    keys.KeyDown.fill(0);
    input::InstallKeyboard(machine, keys);
    EXPECT_FALSE(input::KeyDown(machine, keys, input::key::Space));
    EXPECT_FALSE(input::KeyDown(machine, keys, input::key::Up));
}

TEST_F(ScriptedClock, GrayKeysPassTheirPrefixToTheHandler) {
    HeadlessMachine machine(
        platform::PrepareMachine(WithScript("0 down Up\n0 down RAlt\n")).value());
    input::KeyTable keys;
    input::InstallKeyboard(machine, keys);
    // Set after installing, which clears the table. E0 has the high bit set, so the handler takes
    // it as the release of 0x60, entry 96; the entry would stay 1 if the prefix were lost.
    keys.KeyDown[96] = 1;
    EXPECT_TRUE(input::KeyDown(machine, keys, input::key::Up));
    EXPECT_TRUE(input::KeyDown(machine, keys, input::key::Alt));
    EXPECT_EQ(keys.KeyDown[96], 0) << "E0 clears entry 96";
}

TEST_F(ScriptedClock, SnapAndCloseApplyAtTheirTime) {
    FIZZ_SKIP_WITHOUT_PNG();
    HeadlessMachine machine(
        platform::PrepareMachine(WithScript("10 snap first\n20 close\n")).value());
    machine.SetVideoMode(VideoMode::Graphics);
    machine.VideoMemory()[5] = 9;
    machine.WaitMs(10);
    // The wait began at 0 and ended at 10 ms, so the snap is due but no event point has come yet.
    EXPECT_TRUE(fizztest::ReadFileBytes(dir.File("first.png")).empty());
    machine.WaitRetrace();  // at 10 ms: the snap
    const fizztest::IndexedPng png = fizztest::ReadIndexedPng(dir.File("first.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.indices[5], 9);
    EXPECT_FALSE(machine.QuitAsked());
    // Starts at the 14285 us retrace, before the close is due, and ends at 34285 us, past it. Only
    // the poll that follows applies the close.
    machine.WaitMs(20);
    EXPECT_FALSE(machine.QuitAsked());
    machine.PollKeyboard();
    EXPECT_TRUE(machine.QuitAsked());
}

TEST(ClockDeathTest, MaxTimeEndsTheRunAtTheFirstEventPointAtOrPastIt) {
    Options options = testing::TestOptions();
    options.maxTimeMs = 10;
    // The second wait ends exactly on the 10 ms limit and still returns, which the printed line
    // proves. The poll then begins at the limit and ends the run with 124; code 3 would mean that
    // it came back.
    EXPECT_EXIT(
        {
            HeadlessMachine machine(platform::PrepareMachine(options).value());
            machine.WaitMs(9);
            machine.WaitMs(1);  // starts at 9 ms: allowed
            std::fputs("reached 10 ms\n", stderr);
            machine.PollKeyboard();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(124), "reached 10 ms");
}

TEST(ClockDeathTest, ExitEndsWithTheGivenCode) {
    // If Exit returned, the child would run off the end of the block, which GoogleTest counts as a
    // failure.
    EXPECT_EXIT(
        {
            HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
            machine.Exit(37);
        },
        ::testing::ExitedWithCode(37), "");
}

TEST(ClockDeathTest, FirstSigintAsksToQuitSecondEndsWith130) {
    FIZZ_SKIP_ON_WINDOWS("SIGINT raised in the process");
    // Codes 1, 2 and 3 tell which step went wrong: quit asked too early, the first signal not
    // noticed, or the second one survived. 130 is 128 plus SIGINT's number, 2.
    EXPECT_EXIT(
        {
            HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
            if (machine.QuitAsked()) std::_Exit(1);
            raise(SIGINT);
            if (!machine.QuitAsked()) std::_Exit(2);
            raise(SIGINT);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(130), "");
}

TEST(ClockDeathTest, SigtermAsksToQuit) {
    FIZZ_SKIP_ON_WINDOWS("SIGTERM");
    // With the default action the signal itself would kill the child, and ExitedWithCode accepts
    // only a normal exit.
    EXPECT_EXIT(
        {
            HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
            raise(SIGTERM);
            std::_Exit(machine.QuitAsked() ? 5 : 6);
        },
        ::testing::ExitedWithCode(5), "");
}

// Refused before a machine exists: the line is the caller's to tell (the program exits 64).
TEST(Clock, BadScriptRefusesToStart) {
    fizztest::TempDir dir;
    fizztest::WriteFileBytes(dir.File("bad.txt"), "# comment\n100 down NoSuchKey\n");
    Options options = testing::TestOptions();
    options.script = dir.File("bad.txt");
    const Result<MachineStart> start = PrepareMachine(options);
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error().message, dir.File("bad.txt") + ":2: unknown key 'NoSuchKey'");
}

}  // namespace
}  // namespace platform
