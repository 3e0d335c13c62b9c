// SPDX-License-Identifier: MIT
// platform/board/board_token.h: the player's secrets, one per board and name, in the game directory.
#pragma once
#include <string>
#include <string_view>

namespace platform::board {

inline constexpr const char* kTokenFileName = "board-token";

// One line per board and name: "BOARD TOKEN NAME", the name (UTF-8) running to the line's end.
// The file is only ever replaced whole, mode 0600, so a crash leaves the old tokens or the new.
std::string FindToken(std::string_view fileText, const std::string& board, const std::string& name);
std::string WithToken(std::string_view fileText, const std::string& board, const std::string& name,
                      const std::string& token);

// A new secret for a name: 256 random bits from the kernel as 64 lowercase hex digits (the board
// keeps only its hash); empty when the kernel gives none.
std::string NewToken();

// The token kept for this board and name in the file at path; empty when there is none.
std::string ReadToken(const std::string& path, const std::string& board, const std::string& name);
// Keeps it, replacing one for the same board and name. Returns 0 or an error number.
int KeepToken(const std::string& path, const std::string& board, const std::string& name,
              const std::string& token);

}  // namespace platform::board
