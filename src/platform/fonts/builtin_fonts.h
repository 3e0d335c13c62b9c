// SPDX-License-Identifier: MIT
// platform/fonts/builtin_fonts.h: the fonts that stand in for the video BIOS's ROM fonts.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

// 256 glyphs each, code page 437, glyph c at c * height, bit 7 the leftmost pixel.
extern const std::array<std::uint8_t, 256 * 16> kBuiltinFont8x16;
extern const std::array<std::uint8_t, 256 * 8> kBuiltinFont8x8;

}  // namespace platform
