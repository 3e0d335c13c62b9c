// SPDX-License-Identifier: MIT
// platform/replay/top_ten_replays.h: the replays/ folder, one replay for each top-ten place earned.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "platform/replay/score_table.h"

namespace platform::replay {

// speed03-place01-score00030-20261223-113012.replay: sorted by speed, then place.
std::string TopTenReplayName(const TableEntry& entry, const std::string& date);

// Saves the run's replay for an entry it earned, then removes the replays of that speed whose
// entries have left its ten. tableNow reads the score file as it is then (nothing: it cannot be
// read, and nothing is removed); it is read after the folder is listed, so every replay found
// there was saved into the table read. Failures: one line on stderr.
// write fills the new file's descriptor (0 or an errno).
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, const std::function<int(int fd)>& write,
                      const std::function<std::optional<std::string>()>& tableNow);
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, std::string_view replayText,
                      std::string_view finalTable);

}  // namespace platform::replay
