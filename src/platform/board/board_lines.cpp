// SPDX-License-Identifier: MIT
// platform/board/board_lines.cpp: the board's result lines.
#include "platform/board/board_lines.h"

namespace platform::board {

// Builds the player's result lines as plain strings and keeps no state; PlaceLine takes its
// English ordinal from Ordinal.
std::string Ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3: 112 leaves 12 and gives "112th",
    // 121 leaves 21 and gives "121st".
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return std::to_string(n) + suffix;
}

std::string PlaceLine(int place, int speed, bool aargh) {
    if (place <= 0) return "Board: not a place this time";
    return "Board: " + Ordinal(place) + " of speed " + std::to_string(speed) +
           (aargh ? " (AARGH!)" : " (plain)");
}

std::string NotSentLine(const std::string& why) { return "Board: not sent: " + why; }

std::string RejectedLine(const std::string& reason) { return "Board: rejected: " + reason; }

}  // namespace platform::board
