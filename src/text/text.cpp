// SPDX-License-Identifier: MIT
// text/text.cpp: the bitmap text renderer, its colour table and attributes, and the font file.
#include "text/text.h"

#include <cmath>

namespace text {
namespace {

// What a style draws with: glyph source, glyph height and the lines' rows and colour entries.
struct StyleInfo {
    const std::uint8_t* glyphs = nullptr;
    unsigned height = 0;
    unsigned colourStep = 0;  // row r takes entry r * colourStep
    unsigned underlineRow = 0;
    unsigned strikeRow = 0;
};

bool Lookup(const TextState& text, std::uint8_t style, StyleInfo& info) {
    switch (style) {
        case kStyle8x8: info = {text.Rom8x8, 8, 2, 7, 4}; break;
        case kStyle8x16: info = {text.Rom8x16, 16, 1, 15, 7}; break;
        case kStyleSecond8x8: info = {text.Second8x8, 8, 2, 7, 4}; break;
        case kStyleFontFile: info = {text.FontData, 16, 1, 15, 7}; break;
        default: return false;
    }
    return info.glyphs != nullptr;  // style 4 before a font was loaded draws nothing
}

unsigned Advance(std::uint8_t style) {
    switch (style) {
        case kStyle8x8:
        case kStyleSecond8x8: return 8;
        case kStyle8x16:
        case kStyleFontFile: return 16;
        default: return 0;
    }
}

// Like PutPixel, but a pixel below the last row or past the screen's last byte is dropped,
// so text drawn against the bottom edge never writes outside its 64,000 bytes. A pixel right
// of column 319 lands in the next row, as the row offset plus x puts it.
void Plot(const video::RowOffsets& rows, unsigned x, unsigned y, std::uint8_t colour,
          video::Screen screen) {
    if (y >= static_cast<unsigned>(video::kHeight)) return;
    const unsigned offset = rows.RowOffset[y] + x;
    if (offset >= video::kScreenBytes) return;
    screen[offset] = colour;
}

}  // namespace

void InitText(platform::Machine& machine, TextState& text) {
    text.Rom8x16 = machine.RomFontGlyphs(platform::RomFont::Glyphs8x16);
    text.Rom8x8 = machine.RomFontGlyphs(platform::RomFont::Glyphs8x8);
    text.Second8x8 = text.Rom8x8;
    text.CursorX = 0;
    text.CursorY = 0;
    text.Attributes = {};
    video::InitRowOffsets(text.rows);
}

void SetTextPos(TextState& text, std::uint16_t x, std::uint16_t y) {
    text.CursorX = x;
    text.CursorY = y;
}

void SetTextColour(TextState& text, std::uint8_t colour) { text.TextRowColours.fill(colour); }

void SetTextGradient(TextState& text, std::uint8_t from, std::uint8_t to) {
    // Sixteenths of a difference in -255..255 are exact in a double.
    const double step = (static_cast<int>(to) - static_cast<int>(from)) / 16.0;
    for (int i = 0; i < 16; ++i) {
        const double value = std::nearbyint(from + step * i);  // halves to even
        text.TextRowColours[i] = static_cast<std::uint8_t>(value);
    }
}

void SetTextAttribute(TextState& text, std::uint8_t index, std::uint8_t value) {
    if (index < text.Attributes.size()) text.Attributes[index] = value;
}

void DrawText(TextState& text, std::string_view str, std::uint8_t style, video::Screen screen) {
    if (str.empty()) return;
    for (std::size_t k = 0; k < str.size(); ++k) {
        const auto x = static_cast<std::uint16_t>(text.CursorX + 8 * k);
        DrawChar(text, x, text.CursorY, static_cast<std::uint8_t>(str[k]), style, screen);
    }
    text.CursorY = static_cast<std::uint16_t>(text.CursorY + Advance(style));
}

void DrawChar(const TextState& text, std::uint16_t x, std::uint16_t y, std::uint8_t c,
              std::uint8_t style, video::Screen screen) {
    StyleInfo info;
    if (!Lookup(text, style, info)) return;
    const bool slant = text.Attributes[0] != 0;
    const bool bold = text.Attributes[1] == 1;
    const bool underline = text.Attributes[2] == 1;
    const bool strike = text.Attributes[3] == 1;
    const std::uint8_t* glyph = info.glyphs + c * info.height;
    const std::uint8_t underlineColour = text.TextRowColours[info.underlineRow];
    const std::uint8_t strikeColour = text.TextRowColours[info.strikeRow];

    // Column by column, so the lines of column i go over any glyph pixel already there.
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned mask = 0x80u >> i;
        for (unsigned r = 0; r < info.height; ++r) {
            if ((glyph[r] & mask) == 0) continue;
            const unsigned shift = slant ? (info.height - 1 - r) / 2 : 0;
            const std::uint8_t colour = text.TextRowColours[r * info.colourStep];
            Plot(text.rows, x + i + shift, y + r, colour, screen);
            if (bold) Plot(text.rows, x + i + 1 + shift, y + r, colour, screen);
        }
        if (underline) Plot(text.rows, x + i, y + info.underlineRow, underlineColour, screen);
        if (strike) Plot(text.rows, x + i, y + info.strikeRow, strikeColour, screen);
    }
}

bool LoadFont(platform::Machine& machine, TextState& text, const std::string& name) {
    // The block is taken first and kept whatever the file does.
    text.FontData = machine.TakeBlock(kFontBytes);
    platform::FileHandle file;
    int error = machine.OpenFile(name, platform::OpenMode::Read, file);
    if (error == 0) {
        std::size_t got = 0;
        error = machine.ReadFile(file, text.FontData, kFontBytes, got);
        if (error == 0 && got < kFontBytes) error = platform::kShortRead;
        // A failed read still gives the handle back; only the first error counts.
        const int closeError = machine.CloseFile(file);
        if (error == 0) error = closeError;
    }
    return error == 0;
}

void FreeFont(platform::Machine& machine, TextState& text) {
    if (text.FontData == nullptr) return;
    machine.GiveBlock(text.FontData);
    text.FontData = nullptr;
}

}  // namespace text
