// SPDX-License-Identifier: MIT
// server/core/names.h: a player's name as the game stores one: 1 to 11 characters of code page 437.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace server {

constexpr std::size_t kMaxNameLength = 11;

// The name in code page 437, its no-break spaces made spaces and its spaces at both ends
// trimmed, or why it is not a game name. The input is UTF-8.
std::optional<std::string> NameToCp437(std::string_view utf8, std::string& why);

}  // namespace server
