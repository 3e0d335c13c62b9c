// SPDX-License-Identifier: MIT
// platform/replay/top_ten_replays.h: the replays/ folder, one replay for each top-ten place earned.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include "platform/replay/score_table.h"

namespace platform::replay {

// speed03-place01-score00030-20261223-113012.replay: sorted by speed, then place.
std::string TopTenReplayName(const TableEntry& entry, const std::string& date);

// Saves the run's replay for an entry it earned, then removes replays of that speed that can no
// longer be in its current ten (scores below the tenth, or beyond ten). Failures: one line on stderr.
// write fills the new file's descriptor (0 or an errno).
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, const std::function<int(int fd)>& write,
                      std::string_view finalTable);
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, std::string_view replayText,
                      std::string_view finalTable);

}  // namespace platform::replay
