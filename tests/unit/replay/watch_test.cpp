// SPDX-License-Identifier: MIT
// The watching controller: its clock at each speed, paused and stepped, its seeks, its keys,
// what it takes on the command line and the line it shows.
#include "platform/replay/watch.h"

#include <gtest/gtest.h>

namespace {

using platform::replay::ClockText;
using platform::replay::CommandOfKey;
using platform::replay::kFastestSpeed;
using platform::replay::kNormalSpeed;
using platform::replay::kWatchNever;
using platform::replay::ParseWatchFrom;
using platform::replay::ParseWatchSpeed;
using platform::replay::Watch;
using platform::replay::WatchCommand;
using platform::replay::WatchKeys;
using platform::replay::WatchPlan;

// Run times and wall times alike are counted in microseconds here, so kS is one second of either
// clock.
constexpr std::uint64_t kS = 1000000;

// Six games over a run of 4:05.
WatchPlan SixGames() {
    WatchPlan plan;
    // The seek tests lean on these starts: 75 s, for one, lies in game 3, since 72 <= 75 < 110.
    // They must stay in ascending order and below lengthUs.
    plan.gameStartUs = {0, 40 * kS, 72 * kS, 110 * kS, 150 * kS, 200 * kS};
    plan.lengthUs = 245 * kS;
    return plan;
}

Watch Started(std::uint64_t fromUs = 0, int speed = kNormalSpeed) {
    Watch w;
    // With false as the last argument the line shows the run's state from the start; WatchLine
    // passes true and gets the legend first.
    w.Start(SixGames(), fromUs, speed, false);
    return w;
}

// The wall time is handed in with each call, so the test sleeps nowhere and its results are exact.
// A speed is an index, each step doubling the rate: index 2 is normal, and index 3 runs 2 s in one
// second of wall time.
TEST(WatchClock, RunsAtEachSpeedAndNeverStepsBack) {
    const struct {
        int speed;
        std::uint64_t runAfterOneSecond;
    } cases[] = {{0, kS / 4}, {1, kS / 2}, {2, kS}, {3, 2 * kS}, {4, 4 * kS}, {5, 8 * kS}};
    for (const auto& c : cases) {
        Watch w = Started(0, c.speed);
        EXPECT_EQ(w.Now(0), 0u);
        EXPECT_EQ(w.Now(kS), c.runAfterOneSecond) << c.speed;
        // Reach tells whether a run time has come by the given wall time; here 1000 us of run are
        // still to go.
        EXPECT_FALSE(w.Reach(c.runAfterOneSecond + 1000, kS));
        EXPECT_TRUE(w.Reach(c.runAfterOneSecond, kS));
        // The wall time the next millisecond of run time comes at.
        EXPECT_GE(w.WallOf(c.runAfterOneSecond + 1000), kS) << c.speed;
        // WallOf and Reach have to agree: whoever waits until the wall time WallOf gave must find
        // the run time reached. At index 0 the last 1000 us of run take 4000 us of wall time.
        EXPECT_TRUE(w.Reach(c.runAfterOneSecond + 1000, w.WallOf(c.runAfterOneSecond + 1000)));
    }
    // A speed change keeps the time reached.
    Watch w = Started();
    EXPECT_EQ(w.Now(2 * kS), 2 * kS);
    w.Command(WatchCommand::Faster, 2 * kS);
    // The clock goes on from the 2 s reached, now at double rate: 2 + 1 * 2 = 4 s.
    EXPECT_EQ(w.Now(3 * kS), 4 * kS);
    w.Command(WatchCommand::Slower, 3 * kS);
    w.Command(WatchCommand::Slower, 3 * kS);
    // Two steps down from double is half, so two wall seconds add one: 4 + 2 / 2 = 5 s.
    EXPECT_EQ(w.Now(5 * kS), 5 * kS);
    EXPECT_EQ(w.Now(4 * kS), 5 * kS) << "a wall clock read out of order does not step back";
}

TEST(WatchClock, AsFastAsItGoesEndsEveryWaitAtOnce) {
    Watch w = Started(0, kFastestSpeed);
    EXPECT_TRUE(w.Reach(90 * kS, 10));
    // Reach itself moved the run to 90 s, though only microseconds passed on the wall clock.
    EXPECT_EQ(w.Now(20), 90 * kS);
    EXPECT_LE(w.WallOf(100 * kS), 20u) << "now";
}

TEST(WatchClock, PausedItStandsAndSteppingGoesOneFrame) {
    Watch w = Started();
    EXPECT_EQ(w.Now(kS), kS);
    w.Command(WatchCommand::Pause, kS);
    EXPECT_TRUE(w.Paused());
    EXPECT_EQ(w.Now(9 * kS), kS);
    EXPECT_FALSE(w.Reach(kS + 1, 9 * kS));
    // While paused no wall time ends the wait; only a command does.
    EXPECT_EQ(w.WallOf(kS + 1), kWatchNever);
    w.Command(WatchCommand::Step, 9 * kS);
    // A frame is 1000000 / 70 = 14285 us, so 14000 us on is within the step and 15000 us is beyond
    // it.
    EXPECT_TRUE(w.Reach(kS + 14000, 9 * kS)) << "one 70 Hz frame";
    EXPECT_FALSE(w.Reach(kS + 15000, 9 * kS));
    EXPECT_TRUE(w.Paused());
    w.Command(WatchCommand::Pause, 10 * kS);
    // The step left the run at the 14000 us that Reach was asked for, not at the frame's full
    // 14285 us, and the second since the pause ended is added to that.
    EXPECT_EQ(w.Now(11 * kS), kS + 14000 + kS) << "going on from where the step left it";
    // Stopping ends a pause: the run goes to its end at once.
    w.Command(WatchCommand::Pause, 11 * kS);
    w.Stop();
    EXPECT_TRUE(w.Reach(100 * kS, 11 * kS));
}

TEST(WatchClock, ASeekForwardGoesAtOnceAndOneBackAsksForTheRunAgain) {
    Watch w = Started(30 * kS);
    EXPECT_TRUE(w.Reach(10 * kS, 0)) << "on the way to where watching starts";
    EXPECT_FALSE(w.Reach(31 * kS, 0)) << "and from there at the speed";
    EXPECT_EQ(w.Now(0), 30 * kS);
    EXPECT_EQ(w.Now(kS), 31 * kS);
    EXPECT_FALSE(w.TakeRewind());

    w.Command(WatchCommand::Forward, kS);
    // The run is at 31 s here. Forward adds 5 s and ForwardLong 30 s: 31 + 5 = 36, then 36 + 30 =
    // 66.
    EXPECT_TRUE(w.Reach(36 * kS, kS));
    w.Command(WatchCommand::ForwardLong, kS);
    EXPECT_TRUE(w.Reach(66 * kS, kS));
    w.Command(WatchCommand::Back, kS);
    // A seek back cannot be done by the clock alone, so it leaves a target for the caller to
    // fetch, from which the run is to be played anew: 66 - 5 = 61 s.
    EXPECT_EQ(w.TakeRewind(), 61 * kS);
    EXPECT_FALSE(w.TakeRewind()) << "once";
    w.Command(WatchCommand::BackLong, kS);
    // Fetching the target did not move the clock. This seek still counts from 66 s, not 61: 66 -
    // 30 = 36.
    EXPECT_EQ(w.TakeRewind(), 36 * kS);
    // Never past the end.
    w.Command(WatchCommand::ForwardLong, kS);
    w.Command(WatchCommand::ForwardLong, kS);
    w.Command(WatchCommand::ForwardLong, kS);
    w.Command(WatchCommand::ForwardLong, kS);
    w.Command(WatchCommand::ForwardLong, kS);
    w.Command(WatchCommand::ForwardLong, kS);
    // Six long seeks add up though no Reach comes between them: 66 + 6 * 30 = 246 s, one second
    // more than the run has, so the target is held at 245 s.
    EXPECT_TRUE(w.Reach(245 * kS, kS));
    EXPECT_FALSE(w.Reach(245 * kS + 1, kS));
}

TEST(WatchClock, NextAndPreviousGame) {
    Watch w = Started(75 * kS);  // in game 3 (it started at 1:12), as the game ends say
    // The game number comes from the ends reported, not from the time: two games over means the
    // third is on.
    w.GameEnded();
    w.GameEnded();
    EXPECT_TRUE(w.Reach(75 * kS, 0));
    EXPECT_EQ(w.GameNow(), 3u);
    w.Command(WatchCommand::NextGame, 0);
    EXPECT_TRUE(w.Reach(110 * kS, 0));
    EXPECT_FALSE(w.Reach(110 * kS + 1, 0));
    w.GameEnded();
    EXPECT_EQ(w.GameNow(), 4u);
    // Just after a game's start: the game before; later in it: its own start.
    w.Command(WatchCommand::PreviousGame, kS);
    // At wall second 1 the run is at 111 s, one second into game 4, so the target is the start of
    // game 3.
    EXPECT_EQ(w.TakeRewind(), 72 * kS);
    EXPECT_EQ(w.Now(5 * kS), 115 * kS);
    w.Command(WatchCommand::PreviousGame, 5 * kS);
    // Now it is 5 s into game 4, and the target is that game's own start.
    EXPECT_EQ(w.TakeRewind(), 110 * kS);
}

TEST(WatchClock, SkippingTheWaitsLeavesHalfASecondBeforeTheKey) {
    Watch w = Started();
    // The two arguments are the run times at which the wait for a key begins and ends.
    w.KeyWait(0, 20 * kS);
    EXPECT_EQ(w.Now(kS), kS) << "not skipping";
    w.Command(WatchCommand::SkipWaits, kS);
    EXPECT_EQ(w.Now(kS), 19 * kS + kS / 2) << "the wait under way goes too";
    w.KeyWait(20 * kS, 20 * kS + kS / 2);
    // This wait is just the half second that is to be left, so there is nothing to cut.
    EXPECT_EQ(w.Now(kS), 19 * kS + kS / 2) << "a short wait stays";
    w.KeyWait(20 * kS, 80 * kS);
    EXPECT_EQ(w.Now(kS), 79 * kS + kS / 2);
    EXPECT_NE(w.Line(10 * kS).find("REPLAY 1 x skip - "), std::string::npos) << w.Line(10 * kS);
}

TEST(WatchLine, SaysSpeedGameAndTimeAndShowsTheLegendAtTheStart) {
    Watch w;
    w.Start(SixGames(), 72 * kS, 3, true);
    w.GameEnded();
    w.GameEnded();
    EXPECT_EQ(w.Line(0), Watch::Legend());
    EXPECT_TRUE(w.Reach(72 * kS, 0));
    // Six wall seconds at double rate are 12 s of run: 72 + 12 = 84 s, or 1:24. By then the
    // opening legend has gone.
    EXPECT_EQ(w.Line(6 * kS), "REPLAY 2 x - game 3 of 6 - 1:24 / 4:05");
    w.Command(WatchCommand::Pause, 6 * kS);
    EXPECT_EQ(w.Line(7 * kS), "REPLAY paused - game 3 of 6 - 1:24 / 4:05");
    w.Command(WatchCommand::Legend, 7 * kS);
    EXPECT_EQ(w.Line(8 * kS), Watch::Legend());
    w.Command(WatchCommand::Legend, 8 * kS);
    EXPECT_NE(w.Line(8 * kS), Watch::Legend()) << "H again hides it";
    // 3723 = 3600 + 2 * 60 + 3. Hours appear only when there are some, as 4:05 above shows.
    EXPECT_EQ(ClockText(3723 * kS), "1:02:03");
}

TEST(WatchKeysTest, LiveKeysAreCommands) {
    const struct {
        std::vector<std::uint8_t> bytes;
        WatchCommand command;
    } cases[] = {
        {{0x39}, WatchCommand::Pause},          {{0x0D}, WatchCommand::Faster},
        {{0x4E}, WatchCommand::Faster},         {{0x0C}, WatchCommand::Slower},
        {{0x31}, WatchCommand::NextGame},       {{0x19}, WatchCommand::PreviousGame},
        {{0x34}, WatchCommand::Step},           {{0x1F}, WatchCommand::SkipWaits},
        {{0x23}, WatchCommand::Legend},         {{0x35}, WatchCommand::Legend},
        {{0xE0, 0x4B}, WatchCommand::Back},     {{0xE0, 0x4D}, WatchCommand::Forward},
        {{0xE0, 0x50}, WatchCommand::BackLong}, {{0xE0, 0x48}, WatchCommand::ForwardLong},
        {{0x01}, WatchCommand::Stop},           {{0xB9}, WatchCommand::None},
        {{0xE0, 0xCB}, WatchCommand::None},     {{0x1E}, WatchCommand::None},
    };
    for (const auto& c : cases) {
        // The keys object remembers a 0xE0 prefix until the next byte, so each case needs a fresh
        // one. A byte with the top bit set is a key let go, such as 0xB9 for 0x39, and gives no
        // command.
        WatchKeys keys;
        WatchCommand got = WatchCommand::None;
        for (std::uint8_t b : c.bytes) got = CommandOfKey(keys, b);
        EXPECT_EQ(got, c.command) << static_cast<int>(c.bytes.back());
    }
}

TEST(WatchOptions, SpeedsAndStartsAsWrittenOrRefused) {
    EXPECT_EQ(ParseWatchSpeed("1/4"), 0);
    EXPECT_EQ(ParseWatchSpeed("0.5"), 1);
    EXPECT_EQ(ParseWatchSpeed("1"), 2);
    EXPECT_EQ(ParseWatchSpeed("8x"), 5);
    EXPECT_EQ(ParseWatchSpeed("max"), kFastestSpeed);
    // Only the listed rates are taken: 3 and 16 are numbers, but no speed has them.
    for (const char* bad : {"", "3", "16", "-1", "fast", "1/3", "x"})
        EXPECT_FALSE(ParseWatchSpeed(bad)) << bad;

    // A start is either a game or a time, and the other field stays 0. Game 0 thus means that no
    // game was named, which is why "game:0" is refused below.
    const struct {
        const char* text;
        unsigned game;
        std::uint64_t us;
    } good[] = {{"game:3", 3, 0},
                {"72", 0, 72 * kS},
                {"1:12", 0, 72 * kS},
                {"1:02:03", 0, 3723 * kS},
                {"1:12.25", 0, 72 * kS + kS / 4},
                {"0", 0, 0}};
    for (const auto& g : good) {
        const auto from = ParseWatchFrom(g.text);
        ASSERT_TRUE(from) << g.text;
        EXPECT_EQ(from->game, g.game) << g.text;
        EXPECT_EQ(from->timeUs, g.us) << g.text;
    }
    // After a colon the seconds must be below 60, though "72" alone is fine. Seven decimals are
    // finer than a microsecond, and the long number times 1000000 would not fit in 64 bits.
    for (const char* bad : {"", "game:", "game:0", "game:x", "1:60", "1:2:3:4", "1.", "-5",
                            "1:12.1234567", "99999999999999", ":5", "5:"})
        EXPECT_FALSE(ParseWatchFrom(bad)) << bad;
}

}  // namespace
