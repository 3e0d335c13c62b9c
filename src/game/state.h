// SPDX-License-Identifier: MIT
// game/state.h: everything one run of the program shares, and the state of one game.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "cdaudio/cd.h"
#include "facts/game_facts.h"
#include "input/keyboard.h"
#include "platform/machine.h"
#include "text/text.h"
#include "video/palette.h"
#include "video/screen.h"

namespace game {

using facts::kEntryBytes;  // length byte, 12 name bytes, score (little-endian)
using facts::kNameBytes;
using facts::kPlaceBytes;  // one place of every speed: 150
using facts::kPlaces;
using facts::kSpeeds;
constexpr std::size_t kScoreOffset = 1 + kNameBytes;  // the score's low byte, then high
constexpr std::size_t kTopTenBytes =
    facts::kScoreFileBytes;  // the score file is exactly this image

struct ScoreEntry {
    std::uint8_t NameLength = 0;
    std::array<std::uint8_t, kNameBytes> Name{};
    std::uint16_t Score = 0;
};

// The score file's byte image: the record of place p, speed s starts at p * 150 + s * 15
// (kPlaceBytes, kEntryBytes).
struct TopTenTable {
    std::array<std::uint8_t, kTopTenBytes> bytes{};
};

struct TrailPoint {
    std::uint16_t x = 160;
    std::uint8_t y = 100;
};

// A longer trail than the original's 1,500 entries, so growth is not cut short.
constexpr std::size_t kTrailEntries = 32769;
constexpr std::int16_t kMaxSnakeLength = 32767;

// Rows 0..24 of a frame: the backdrop's top, the score and its glow.
constexpr std::size_t kScoreStripBytes = 8000;

// The score strip as last drawn, reused while the score text and style stay the same (the
// backdrop does not change during a game).
struct ScoreStripCache {
    bool valid = false;
    std::string text;
    std::uint8_t style = 0;
    std::uint16_t cursorX = 0, cursorY = 0;  // where drawing the text left the cursor
    std::array<std::uint8_t, kScoreStripBytes> pixels{};
};

// One game's state; the game set-up makes it afresh, AfterGame reads SnakeLength from it.
struct Game {
    double HeadX = 160.0;
    double HeadY = 100.0;
    float Heading = 0.0f;  // radians; single precision is part of the game's feel
    double Drift = 0.0;
    std::int16_t SnakeLength = 0;
    std::uint16_t TargetLength = 20;
    std::vector<TrailPoint> BodyTrail = std::vector<TrailPoint>(kTrailEntries);
    bool SnakeDead = false;
    std::uint16_t PillX = 0, PillY = 0;
    std::uint8_t PillKind = 0;
    ScoreStripCache scoreStrip;
};

struct Program {
    explicit Program(platform::Machine& m) : machine(m) {}

    platform::Machine& machine;
    bool AarghMode = false;
    bool FontLoaded = false;
    bool ImagesMissing = false;
    std::uint8_t GameSpeed = 2;
    std::uint8_t WobblePhase = 0;
    std::array<std::int16_t, 64> WobbleTable{};
    std::string NumberText;
    video::RowOffsets rows;
    video::Screen WorkScreen = nullptr;
    video::Screen BackScreen = nullptr;
    video::Screen WobbleScreen = nullptr;
    video::PaletteState palette;
    text::TextState text;
    input::KeyTable keys;
    TopTenTable topTen;
    std::string PlayerName;
    Game game;
    cdaudio::CdState cd;
};

// Text style of everything drawn in graphics mode: the font file's glyphs when it loaded.
inline std::uint8_t GameTextStyle(const Program& p) {
    return p.FontLoaded ? text::kStyleFontFile : text::kStyle8x16;
}

// Alt+X held (or the window closed, or the terminal asked us to stop).
bool QuitRequested(Program& p);

// One read of one key-table entry.
inline bool KeyDown(Program& p, std::uint8_t code) {
    return input::KeyDown(p.machine, p.keys, code);
}

// A number as text of at most 4 characters: longer conversions keep their first 4.
std::string NumberText(unsigned value);

}  // namespace game
