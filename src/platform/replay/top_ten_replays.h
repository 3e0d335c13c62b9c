// platform/replay/top_ten_replays.h: the replays/ folder, one replay for each top-ten place earned.
#pragma once
#include <string>
#include <string_view>
#include "platform/replay/score_table.h"

namespace platform::replay {

// speed03-place01-score00030-20261223-113012.replay: sorted by speed, then place.
std::string TopTenReplayName(const TableEntry& entry, const std::string& date);

// Saves the run's replay for an entry it earned, then removes replays of that speed that can no
// longer be in its current ten (scores below the tenth, or beyond ten). Failures: one line on stderr.
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry, const std::string& date,
                      const std::string& replayText, std::string_view finalTable);

}  // namespace platform::replay
