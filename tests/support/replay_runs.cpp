// SPDX-License-Identifier: MIT
// support/replay_runs.cpp: the replay tests' recording and playback runs of the real binary.
#include "support/replay_runs.h"

#include <algorithm>
#include <filesystem>

namespace fizztest {

// Builds the command lines for recording a run and for playing one back, hands both to
// RunFizzlark, and lists the replays left in a folder.
void RecordRun(Recorded& rec, const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    // The replay lies inside rec.dir, which is deleted along with rec, so play it back while rec
    // is alive.
    all.push_back("--record=" + rec.replay());
    rec.run = RunFizzlark(all, script, rec.dir.Path());
}

RunResult Replay(const std::string& replay, const std::string& workDir, const std::string& script,
                 const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--vram-cost=0"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("--replay=" + replay);
    return RunFizzlark(args, script, workDir);
}

std::vector<std::string> KeptReplays(const TempDir& dir) {
    std::vector<std::string> kept;
    std::error_code ec;
    // With ec given, a missing folder yields an empty range instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator(dir.File("replays"), ec))
        kept.push_back(item.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace fizztest
