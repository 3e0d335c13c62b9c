// SPDX-License-Identifier: MIT
// game/pills.h: the pill the snake chases: its sprite, colours, eating and placing.
#pragma once
#include <cstdint>
#include "game/state.h"

namespace game {

struct PillScheme {
    std::uint8_t red, green, blue;
};
constexpr PillScheme kGreen{0, 63, 0}, kRed{63, 0, 0}, kCyan{0, 63, 63}, kMagenta{63, 0, 63};

void ApplyPillScheme(Program& p, PillScheme scheme);
void SetPillPalette(Program& p, std::uint8_t kind);
void DrawPill(Program& p, std::uint16_t x, std::uint16_t y, video::Screen screen);
bool PillEaten(const Game& g);
void PlacePill(Program& p);
void EatPill(Program& p);

// How many candidates PlacePill draws before it settles for the last one.
constexpr int kPlacementTries = 64;

}  // namespace game
