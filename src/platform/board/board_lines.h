// SPDX-License-Identifier: MIT
// platform/board/board_lines.h: what the player is told of a ranked run, in one short line.
#pragma once
#include <string>

namespace platform::board {

std::string Ordinal(int n);  // 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st...

// "Board: 3rd of speed 3 (plain)" or "Board: not a place this time".
std::string PlaceLine(int place, int speed, bool aargh);
// "Board: not sent: server unreachable" and the like.
std::string NotSentLine(const std::string& why);
// The server's reason for refusing the run.
std::string RejectedLine(const std::string& reason);

}  // namespace platform::board
