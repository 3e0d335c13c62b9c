// SPDX-License-Identifier: MIT
// facts/game_facts.h: what the game and the platform must agree on: the file names, the score
// file's layout, the keys the window keeps. Depends on nothing, so both sides may include it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace facts {

// The game's files, by the bare names it gives them.
inline constexpr const char* kScoreFileName = "fizzlark.001";
inline constexpr const char* kPictureFileName = "fizzlark.002";
inline constexpr const char* kFontFileName = "fizzlark.003";

// The score file is exactly the table's image: place-major, one 15-byte entry for each speed
// (the name's length, 12 name bytes, the score low byte first).
inline constexpr int kPlaces = 10;
inline constexpr int kSpeeds = 10;
inline constexpr std::size_t kNameBytes = 12;
inline constexpr std::size_t kEntryBytes = 1 + kNameBytes + 2;
inline constexpr std::size_t kPlaceBytes = kSpeeds * kEntryBytes;      // 150
inline constexpr std::size_t kScoreFileBytes = kPlaces * kPlaceBytes;  // 1,500
static_assert(kScoreFileBytes == 1500);

// Set-1 scan codes of the keys a window keeps from the game (F10 is its volume), and Esc, which
// stops watching a replay.
inline constexpr std::uint8_t kEscMake = 0x01, kEscBreak = 0x81;
inline constexpr std::uint8_t kF10Make = 0x44, kF10Break = 0xC4;
// Up on the start screen begins a game: where watching a game starts.
inline constexpr std::uint8_t kBeginGameMake = 0x48;

}  // namespace facts
