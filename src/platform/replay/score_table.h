// SPDX-License-Identifier: MIT
// platform/replay/score_table.h: what the machine reads out of the score file's 1,500 bytes.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "facts/game_facts.h"

namespace platform::replay {

using facts::kFontFileName;
using facts::kPictureFileName;
using facts::kScoreFileBytes;
using facts::kScoreFileName;

struct TableEntry {
    int speed = 0, place = 0;  // 1..10
    int score = 0;
    std::string name;
};

TableEntry EntryAt(std::string_view table, int speed, int place);
// The entry a save put in: the first one that differs between the two tables.
std::optional<TableEntry> NewEntry(std::string_view before, std::string_view after);

// A whole file's bytes; nothing when it cannot be opened or read (limit: bytes at most).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit);

}  // namespace platform::replay
