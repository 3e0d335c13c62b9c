// SPDX-License-Identifier: MIT
// platform/sdl/icon_art.h: the game's icon, drawn at any size: the tool's PNGs and the window's icon.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// size x size pixels, rows top down, 4 bytes each: red, green, blue, alpha (not premultiplied).
std::vector<std::uint8_t> DrawIcon(int size);

}  // namespace platform
