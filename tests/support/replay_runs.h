// SPDX-License-Identifier: MIT
// support/replay_runs.h: headless runs recorded into a replay, and replays played back headless.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/run_fizzlark.h"

namespace fizztest {

// A run recorded in a fresh folder of its own.
struct Recorded {
    TempDir dir;
    RunResult run;
    std::string replay() const { return dir.File("run.replay"); }
};

// Runs script in rec.dir with args, then --record=rec.replay().
void RecordRun(Recorded& rec, const std::string& script, const std::vector<std::string>& args);

// Plays replay back in workDir: --vram-cost=0, then more, then --replay=replay.
RunResult Replay(const std::string& replay, const std::string& workDir,
                 const std::string& script = "", const std::vector<std::string>& more = {});

// The names in dir's replays/ folder, sorted; none when it is missing.
std::vector<std::string> KeptReplays(const TempDir& dir);

// A playback that went to its end as recorded: exit 0, and it said so.
inline testing::AssertionResult Matched(const RunResult& played) {
    if (played.exitCode == 0 && played.stderrText.find("replay matched") != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "exit " << played.exitCode << ", not \"replay matched\": " << played.stderrText;
}

}  // namespace fizztest
