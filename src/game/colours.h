// SPDX-License-Identifier: MIT
// game/colours.h: the palette's bands, by what SetBasePalette fills them with and the game
// draws with them.
#pragma once
#include <cstdint>

namespace game {

constexpr std::uint8_t kGroundFirst = 0, kGroundLast = 31;  // black to deep blue
constexpr std::uint8_t kWallFirst = 32, kWallLast = 63;     // bright to pale blue
constexpr std::uint8_t kBodyFirst = 64, kBodyLast = 95;     // dot k of the body: 64 + k % 32
constexpr std::uint8_t kNeckFirst = 96, kNeckLast = 127;    // the 11 dots nearest the head: +32
constexpr std::uint8_t kPillFirst = 128, kPillLast = 143;   // the pill's two halves
constexpr std::uint8_t kPillHalfColours = 8;                // 128..135 and 136..143
constexpr std::uint8_t kBandColours = 32;                   // ground, walls, body and neck each

}  // namespace game
