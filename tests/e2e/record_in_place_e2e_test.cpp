// SPDX-License-Identifier: MIT
// The --record file on every system: made whole, put over an earlier recording, a killed run's
// FILE.part cleared away, and a file of the run told apart from others by what it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/replay_runs.h"
#include "support/run_fizzlark.h"

namespace {

using fizztest::Matched;
using fizztest::ReadFileBytes;
using fizztest::Replay;
using fizztest::RunFizzlark;
using fizztest::RunResult;
using fizztest::Tap;
using fizztest::TempDir;
using fizztest::WriteFileBytes;

// Seed 1 with Up held dies at a score of 30: "j" goes into the top ten, N ends the run (exit 0).
const std::vector<std::string> kScoring = {"--seed=1", "--vram-cost=0", "--script=keys.txt"};
std::string ScoringGame() {
    return "0 down Up\n" + Tap(6000, "J") + Tap(6600, "Enter") + Tap(8600, "N");
}

std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
}

// A new recording, then one over it while a killed run's FILE.part is still there (a file open
// while it is renamed, and a name that is taken, are where Windows differs): each is whole.
TEST(RecordInPlaceEndToEnd, ARecordingIsMadeAndPutOverTheLastOne) {
    TempDir dir;
    WriteFileBytes(dir.File("keys.txt"), ScoringGame());
    for (const char* round : {"new", "over the last, with a killed run's part left"}) {
        const RunResult r = RunFizzlark(With(kScoring, "--record=run.replay"), "", dir.Path());
        EXPECT_EQ(r.exitCode, 0) << round << ": " << r.stderrText;
        EXPECT_FALSE(std::filesystem::exists(dir.File("run.replay.part"))) << round;
        TempDir watch;
        EXPECT_TRUE(Matched(Replay(dir.File("run.replay"), watch.Path()))) << round;
        WriteFileBytes(dir.File("run.replay.part"), "a killed run's half");
    }
}

// The score file under another name is still the score file, while a file of its own beside
// the run's files is no trouble (every file has the same device and inode numbers on Windows'
// C runtime, so those cannot tell them apart).
TEST(RecordInPlaceEndToEnd, AFileOfTheRunIsKnownByWhatItIs) {
    TempDir dir;
    WriteFileBytes(dir.File("keys.txt"), ScoringGame());
    WriteFileBytes(dir.File("fizzlark.001"), std::string(1500, '\x01'));
    std::filesystem::create_hard_link(dir.File("fizzlark.001"), dir.File("scores.replay"));
    const RunResult refused = RunFizzlark(With(kScoring, "--record=scores.replay"), "", dir.Path());
    EXPECT_EQ(refused.exitCode, 64) << refused.stderrText;
    EXPECT_NE(refused.stderrText.find("scores.replay is the game's score file"), std::string::npos)
        << refused.stderrText;
    EXPECT_EQ(ReadFileBytes(dir.File("scores.replay")), std::string(1500, '\x01'));
    std::filesystem::remove(dir.File("scores.replay"));
    std::filesystem::remove(dir.File("fizzlark.001"));

    WriteFileBytes(dir.File("other.replay"), "an earlier recording");
    const RunResult r = RunFizzlark(With(kScoring, "--record=other.replay"), "", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    TempDir watch;
    EXPECT_TRUE(Matched(Replay(dir.File("other.replay"), watch.Path())));
}

}  // namespace
