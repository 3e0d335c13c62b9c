// SPDX-License-Identifier: MIT
// game/backdrop.h: the base palette and the textured playfield with its title.
#pragma once
#include <cstdint>
#include "game/state.h"

namespace game {

void SetBasePalette(platform::Machine& machine);
// Adds amount on 8 bits to every pixel of the inclusive rectangle of WorkScreen, then caps at 63.
void ShadeRect(Program& p, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
               std::int16_t amount);
// The pattern's shading for block (i, j).
int PatternAmount(int i, int j);
void DrawBackdrop(Program& p);

}  // namespace game
