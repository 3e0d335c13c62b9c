// SPDX-License-Identifier: MIT
// server/core/board_page.h: the board page, its script and style, under a strict CSP.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "server/core/api.h"

namespace server {

// Without a site (the web edition) the page offers the game's own --replay instead of /play/.
Response BoardPage(const std::optional<std::uint64_t>& testSeed, bool site);
Response BoardAsset(const std::string& path);  // "/board.js" or "/board.css"

// The policy every page of the board goes out with: nothing but its own files, no inline code.
extern const char* const kBoardCsp;

}  // namespace server
