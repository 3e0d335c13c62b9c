// SPDX-License-Identifier: MIT
// platform/pc/key_names.h: a key's name ("Space", "Up", "#75") as the set-1 bytes it sends.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Set-1 make code of a key name ("Space", "Up", "#75"), with 0xE0 first for the gray keys.
// Returns false for a name it does not know.
bool KeyNameBytes(std::string_view name, std::vector<std::uint8_t>& make);

}  // namespace platform
