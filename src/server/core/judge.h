// SPDX-License-Identifier: MIT
// server/core/judge.h: decides a queued run: the file's own claims first, then the game itself,
// re-played headless in a sandboxed child.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "server/sandbox/sandbox.h"
#include "server/store/store.h"

namespace server {

struct JudgeConfig {
    std::string game;  // the project's own binary, run as `game --headless --replay=...`
    std::vector<std::string> readable;  // what it may read besides itself (its installed data)
    std::string version;                // the game version this server plays
    // Start-up pictures and fonts (by the game's own file names) runs may have been recorded
    // with: the web edition's, the installed game's. Each run gets those its header names.
    std::vector<std::string> dataFiles;
    std::string workRoot = "/tmp";  // where each verification gets its folder
    SandboxLimits limits;
    // The recorded clock against the game's own pace: each game's time in play may differ by this
    // share and this much more (a window's waits come back a little late, and aim at deadlines so
    // the lateness does not add up; a run slowed to 90 % is 11 % over).
    double paceTolerance = 0.03;
    std::int64_t paceSlackUs = 100000;
    // The run against the server's clock, its holds (the window held the game, its clock standing
    // still) counted as the waits they were: it cannot be longer than the time from its ticket to
    // its sending (plus the slack); it starts within `startMs` of its ticket (the client asks for
    // it just before) and each cut arrives within `lateMs` of its clock's end. The server sees
    // only the two ends, so the two allowances hold together.
    std::int64_t clockSlackMs = 1000;
    std::int64_t startMs = 5000;
    std::int64_t lateMs = 30 * 1000;
    // A ranked run is played in a window (or the page) on the machine the game gives itself.
    std::uint64_t freeMemory = 0;  // 0: the game's default
};

// What the verification learned; `decision.reason` starts with a word the metrics count by.
struct Verdict {
    Decision decision;
    double verifySeconds = 0;  // the child's CPU time
};

// The game a replay ranks, by its outcome alone (the judge checks it against the whole file):
// `kept-game N` is a cut of the run ending at game N's entry; anything else ranks the first game.
int ClaimedGame(std::string_view replay);

// Never throws for a bad replay; a sandbox that cannot start throws std::runtime_error.
Verdict Judge(const Job& job, const JudgeConfig& config, std::int64_t nowMs);

}  // namespace server
