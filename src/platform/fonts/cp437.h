// SPDX-License-Identifier: MIT
// platform/fonts/cp437.h: code page 437 as Unicode, for the terminal mirror and the font tools.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace platform {

// The glyph each of the 256 codes shows (codes below 32 are the PC's graphic symbols).
extern const std::array<char32_t, 256> kCp437ToUnicode;

std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace platform
