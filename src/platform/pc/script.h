// SPDX-License-Identifier: MIT
// platform/pc/script.h: the input script of a headless or replayed run: timed key bytes, snaps, close.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "platform/base/result.h"

namespace platform {

enum class ScriptAction : std::uint8_t { Bytes, Snap, Close };

struct ScriptEvent {
    std::uint64_t timeUs = 0;
    ScriptAction action = ScriptAction::Bytes;
    std::vector<std::uint8_t> bytes;  // Bytes: what the keyboard controller delivers
    std::string name;                 // Snap: file name without ".png"
    int line = 0;
};

struct Script {
    std::vector<ScriptEvent> events;  // in file order, times non-decreasing
};

// Parses a whole script. A bad line fails with the message "FILE:LINE: message".
[[nodiscard]] Result<Script> ParseScript(std::string_view text, const std::string& fileName);

}  // namespace platform
