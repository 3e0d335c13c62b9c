// SPDX-License-Identifier: MIT
// platform/pc/text_screen.h: the 80 x 25 colour text screen of mode 3, and its picture in DAC indices.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextPixelWidth = kTextColumns * 8;  // 640
constexpr int kTextPixelHeight = kTextRows * 16;   // 400

// The DAC entry each of the 16 text colours shows through, as the VGA's attribute controller maps it.
constexpr std::array<std::uint8_t, 16> kTextColourDac = {0,  1,  2,  3,  4,  5,  20, 7,
                                                         56, 57, 58, 59, 60, 61, 62, 63};

struct TextCell {
    std::uint8_t ch = ' ';  // code page 437
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct TextScreen {
    std::array<TextCell, kTextColumns * kTextRows> cells{};
    int row = 0, column = 0;  // the cursor
};

// Blank cells (light grey on black) and the cursor at the top left, as a mode set leaves them.
void ClearTextScreen(TextScreen& screen);
// Puts one character at the cursor; returns true when it filled the line's last column, in
// which case the cursor has already gone to the start of the next line.
bool PutTextChar(TextScreen& screen, std::uint8_t ch, std::uint8_t fg, std::uint8_t bg);
// Cursor to the start of the next line; scrolls up at the bottom.
void TextNewLine(TextScreen& screen);
// 640 x 400 DAC indices, 8 x 16 glyphs (glyph c at c * 16, bit 7 leftmost).
void RenderTextScreen(const TextScreen& screen, const std::uint8_t* font8x16, std::uint8_t* out);

}  // namespace platform
