// SPDX-License-Identifier: MIT
// A game played in a real window by xdotool, recorded, then replayed headless and in the window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/replay/sha256.h"
#include "support/replay_runs.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using fizztest::Matched;
using fizztest::ReadFileBytes;
using fizztest::Recorded;
using fizztest::TempDir;

std::vector<std::string> Window(const TempDir& dir, std::vector<std::string> more) {
    std::vector<std::string> argv = {FIZZ_BINARY,
                                     "--scale=1",
                                     "--no-aspect",
                                     "--vram-cost=0",
                                     "--game-dir=" + dir.Path(),
                                     "--config=" + dir.File("fizzlark.cfg")};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// The window in dir with args, played by keys as windowtest::PlayInWindow does: its exit status.
int Play(const windowtest::XServer& server, const TempDir& dir,
         const std::vector<std::string>& args, const std::string& keys, double seconds) {
    return windowtest::PlayInWindow(server, Window(dir, args), dir.Path(), keys, seconds);
}

TEST(ReplayWindow, AGamePlayedInTheWindowReplaysHeadlessAndInTheWindow) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());

    // Seed 1 going nearly straight eats a pill and hits the wall with a score of 30, whatever
    // the real timing of the keys: start, a short steer, the name, play again, Alt+X.
    TempDir played;
    const std::string replay = played.File("window.replay");
    // F9 puts its notice over the window in play and at the end: never into the screen the
    // replay checks.
    ASSERT_EQ(
        Play(server, played, {"--seed=1", "--record=" + replay},
             "sleep 4.5; xdotool key Up; sleep 0.3;"
             " xdotool keydown Left; sleep 0.03; xdotool keyup Left; xdotool key F9; sleep 5;"
             " xdotool key --delay 150 a b; sleep 0.3; xdotool key Return; sleep 2.5; xdotool "
             "key y; sleep 2.5;"
             " xdotool key F9; sleep 0.1; xdotool keydown alt keydown x; sleep 0.2; xdotool "
             "keyup x keyup alt",
             20),
        0)
        << ReadFileBytes(played.File("err"));
    const std::string text = ReadFileBytes(replay);
    ASSERT_NE(ReadFileBytes(played.File("err")).find("music volume 80\n"), std::string::npos)
        << "both F9 taken";
    ASSERT_NE(text.find(" entry 3 1 30 \"ab\"\n"), std::string::npos) << text;
    ASSERT_NE(text.find("\nrecorded window "), std::string::npos);
    const std::string scores = ReadFileBytes(played.File("fizzlark.001"));
    ASSERT_EQ(scores.size(), 1500u);
    const std::string scoreLine =
        "\nscore-file " + platform::replay::DigestHex(platform::replay::Sha256(scores)) + "\n";
    EXPECT_NE(text.find(scoreLine, text.find("\noutcome\n")), std::string::npos)
        << "the outcome names the score file the window left";

    // Headless: the same exit, score file and last screen, which the replay checks itself.
    TempDir headless;
    EXPECT_TRUE(Matched(fizztest::Replay(replay, headless.Path())));

    // In the window, at the game's own pace, with live keys that must not reach the game (none
    // of them steers the watching).
    TempDir watched;
    // Waits keep their length; how fast a prompt goes by depends on how fast keys are read here.
    EXPECT_EQ(
        Play(server, watched, {"--replay=" + replay}, "sleep 6; xdotool key F9 a z Return", 150), 0)
        << ReadFileBytes(watched.File("err"));
    EXPECT_NE(ReadFileBytes(watched.File("err")).find("replay matched"), std::string::npos)
        << ReadFileBytes(watched.File("err"));
    EXPECT_FALSE(std::filesystem::exists(watched.File("fizzlark.001")))
        << "watching keeps no scores";
}

// The run's clock at its end, from the exit line of a format-2 replay.
double RecordedSeconds(const std::string& text) {
    const std::size_t exit = text.find(" exit ", text.rfind("\nevents\n"));
    const std::size_t at = text.rfind(" @", exit);
    if (exit == std::string::npos || at == std::string::npos) return -1;
    return std::stod(text.substr(at + 2, exit - at - 2)) / 1e6;
}

// Watches a replay in a window; the wall time it took, or -1 when it did not match.
double WatchSeconds(const windowtest::XServer& server, const TempDir& dir,
                    const std::string& replay) {
    const auto start = std::chrono::steady_clock::now();
    windowtest::Child game(server, Window(dir, {"--replay=" + replay}), dir.Path(),
                           dir.File("watch.out"), dir.File("watch.err"));
    if (!game.Started() || game.Wait(180) != 0) return -1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (ReadFileBytes(dir.File("watch.err")).find("replay matched") == std::string::npos) return -1;
    return took.count();
}

// Watching takes as long as the run took, whatever the read rate of its prompts: a headless
// recording at its virtual pace, a window recording (a key held on the start screen, long idle
// prompts) at its real one. The margin is the window's start and the machine's load.
TEST(ReplayWindow, WatchingTakesAsLongAsTheRunWasPlayed) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());

    Recorded headless;
    fizztest::RecordRun(headless,
                        "0 down Right\n3000 up Right\n7000 down Up\n7040 up Up\n9000 down "
                        "Esc\n9040 up Esc\n11000 down N\n",
                        {"--seed=3"});
    ASSERT_EQ(headless.run.exitCode, 0) << headless.run.stderrText;
    const double virtualSeconds = RecordedSeconds(ReadFileBytes(headless.replay()));
    ASSERT_GT(virtualSeconds, 11.0);
    const double watchedHeadless = WatchSeconds(server, headless.dir, headless.replay());
    EXPECT_GT(watchedHeadless, virtualSeconds - 0.5)
        << ReadFileBytes(headless.dir.File("watch.err"));
    EXPECT_LT(watchedHeadless, virtualSeconds + 5.0)
        << ReadFileBytes(headless.dir.File("watch.err"));

    TempDir played;
    const std::string replay = played.File("window.replay");
    // Right held through the start-up and on the start screen, which then idles; a short game;
    // the prompt idles too before N.
    ASSERT_EQ(Play(server, played, {"--seed=3", "--record=" + replay},
                   "xdotool keydown Right; sleep 4; xdotool keyup Right;"
                   " sleep 3; xdotool key Up; sleep 2; xdotool key Escape; sleep 3;"
                   " xdotool key n",
                   30),
              0)
        << ReadFileBytes(played.File("err"));
    const double playedSeconds = RecordedSeconds(ReadFileBytes(replay));
    ASSERT_GT(playedSeconds, 8.0) << ReadFileBytes(replay);
    const double watchedWindow = WatchSeconds(server, played, replay);
    EXPECT_GT(watchedWindow, playedSeconds - 0.5) << ReadFileBytes(played.File("watch.err"));
    EXPECT_LT(watchedWindow, playedSeconds + 5.0) << ReadFileBytes(played.File("watch.err"));
}

TEST(ReplayWindow, EscStopsWatching) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Recorded rec;
    fizztest::RecordRun(rec, "0 down Up\n6000 down Enter\n6040 up Enter\n8000 down N\n",
                        {"--vram-cost=0", "--seed=1"});
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    const TempDir& dir = rec.dir;

    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    // Paused first: a pause does not hold the way out.
    EXPECT_EQ(Play(server, dir, {"--replay=" + rec.replay()},
                   "sleep 1.5; xdotool key space; sleep 0.5; xdotool key Escape", 20),
              0)
        << ReadFileBytes(dir.File("err"));
    EXPECT_NE(ReadFileBytes(dir.File("err")).find("replay stopped at read "), std::string::npos)
        << ReadFileBytes(dir.File("err"));
}

// The line that says how a replay ended.
std::string VerdictLine(const std::string& err) {
    const std::size_t at = err.find("replay ");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

// Three games: the first earns a place; each starts with Up on the start screen.
constexpr const char* kThreeGames =
    "0 down Up\n5000 up Up\n6000 down Enter\n6040 up Enter\n8000 down Y\n8040 up Y\n"
    "10000 down Up\n10040 up Up\n14000 down Y\n14040 up Y\n16000 down Up\n16040 up Up\n"
    "20000 down N\n20040 up N\n";

// Whatever the viewer does, the run is checked whole: the same verdict as plain watching, which
// covers the score file and the last screen, after speeds, a pause, frame steps, a skip to the
// next game, a seek forward and one back (which runs the program again from the start).
TEST(ReplayWindow, SeeksSpeedsAndPausesKeepTheVerdict) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Recorded rec;
    fizztest::RecordRun(rec, kThreeGames, {"--vram-cost=0", "--seed=1"});
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());

    TempDir plain;
    EXPECT_EQ(Play(server, plain, {"--replay=" + rec.replay(), "--replay-speed=max"}, "true", 60),
              0)
        << ReadFileBytes(plain.File("err"));
    const std::string verdict = VerdictLine(ReadFileBytes(plain.File("err")));
    EXPECT_NE(verdict.find("replay matched ("), std::string::npos) << verdict;
    EXPECT_NE(verdict.find(", 3 games)"), std::string::npos) << verdict;

    TempDir steered;
    EXPECT_EQ(Play(server, steered, {"--replay=" + rec.replay()},
                   "sleep 1; xdotool key equal; sleep 0.5; xdotool key space; sleep 0.3;"
                   " xdotool key period period period; sleep 0.3; xdotool key space; sleep 0.3;"
                   " xdotool key n; sleep 0.5; xdotool key s Right; sleep 0.5; xdotool key equal"
                   " equal; sleep 0.5; xdotool key p",
                   90),
              0)
        << ReadFileBytes(steered.File("err"));
    const std::string err = ReadFileBytes(steered.File("err"));
    EXPECT_EQ(VerdictLine(err), verdict) << err;
    std::size_t starts = 0;
    for (std::size_t at = 0; (at = err.find("CD-ROM drive", at)) != std::string::npos; ++at)
        ++starts;
    EXPECT_EQ(starts, 2u) << "the seek back ran the program again: " << err;
}

// A kept replay starts a moment before its game's first key, however long the session's menus
// were: here a minute on the start screen.
TEST(ReplayWindow, AKeptReplayStartsAtItsGame) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Recorded rec;
    fizztest::RecordRun(rec, "60000 down Up\n65000 up Up\n67000 down Enter\n67040 up Enter\n",
                        {"--vram-cost=0", "--seed=1", "--max-time=70000"});
    ASSERT_EQ(rec.run.exitCode, 124) << rec.run.stderrText;
    std::string kept;
    for (const auto& item : std::filesystem::directory_iterator(rec.dir.File("replays")))
        kept = item.path().string();
    ASSERT_FALSE(kept.empty());
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Play(server, dir, {"--replay=" + kept}, "true", 90), 0)
        << ReadFileBytes(dir.File("err"));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(ReadFileBytes(dir.File("err")).find("replay matched"), std::string::npos)
        << ReadFileBytes(dir.File("err"));
    // From a second before the key at 1:00 to the entry at 1:07, and the window's start.
    EXPECT_GT(took.count(), 7.0);
    EXPECT_LT(took.count(), 30.0);
}

}  // namespace
