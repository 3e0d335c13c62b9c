// SPDX-License-Identifier: MIT
// platform/pc/text_screen.cpp: writing, wrapping and scrolling the text screen, and drawing it.
#include "platform/pc/text_screen.h"

#include <algorithm>

namespace platform {

// Keeps a grid of cells in row-major order and a cursor that is back inside the grid after each of
// these calls. PutTextChar stores a cell and advances, leaving the step past the right edge to
// TextNewLine, which scrolls once the bottom row is reached. RenderTextScreen reads the grid and
// paints it whole.
void ClearTextScreen(TextScreen& screen) {
    screen.cells.fill(TextCell{});
    screen.row = 0;
    screen.column = 0;
}

void TextNewLine(TextScreen& screen) {
    screen.column = 0;
    if (screen.row + 1 < kTextRows) {
        ++screen.row;
        return;
    }
    // The source lies after the destination, so a forward copy may overlap. The cursor stays in
    // the bottom row.
    std::copy(screen.cells.begin() + kTextColumns, screen.cells.end(), screen.cells.begin());
    std::fill(screen.cells.end() - kTextColumns, screen.cells.end(), TextCell{});
}

bool PutTextChar(TextScreen& screen, std::uint8_t ch, std::uint8_t fg, std::uint8_t bg) {
    screen.cells[static_cast<std::size_t>(screen.row * kTextColumns + screen.column)] =
        TextCell{ch, static_cast<std::uint8_t>(fg & 0x0F), static_cast<std::uint8_t>(bg & 0x0F)};
    if (++screen.column < kTextColumns) return false;
    TextNewLine(screen);
    return true;
}

void RenderTextScreen(const TextScreen& screen, const std::uint8_t* font8x16, std::uint8_t* out) {
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const TextCell& cell =
                screen.cells[static_cast<std::size_t>(row * kTextColumns + column)];
            const std::uint8_t ink = kTextColourDac[cell.fg & 0x0F];
            const std::uint8_t paper = kTextColourDac[cell.bg & 0x0F];
            const std::uint8_t* glyph = font8x16 + cell.ch * 16;
            for (int y = 0; y < 16; ++y) {
                // Row 1, column 2, y 3 starts at pixel (16 + 3) * 640 + 16 = 12176.
                std::uint8_t* pixel = out + (row * 16 + y) * kTextPixelWidth + column * 8;
                for (int x = 0; x < 8; ++x) pixel[x] = (glyph[y] & (0x80 >> x)) ? ink : paper;
            }
        }
    }
}

}  // namespace platform
