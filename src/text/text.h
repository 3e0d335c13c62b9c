// SPDX-License-Identifier: MIT
// text/text.h: bitmap text drawn into screens in four styles, and the font file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/machine.h"
#include "video/screen.h"

namespace text {

constexpr std::size_t kFontBytes = 4096;  // 256 glyphs of 16 rows

struct TextState {
    std::array<std::uint8_t, 16> TextRowColours{15, 15, 15, 15, 15, 15, 15, 15,
                                                15, 15, 15, 15, 15, 15, 15, 15};
    std::uint16_t CursorX = 0, CursorY = 0;
    std::array<std::uint8_t, 4> Attributes{};  // slant, bold, underline, strike-through
    std::uint8_t* FontData = nullptr;          // 4,096 bytes from the pool, once loaded
    const std::uint8_t* Rom8x16 =
        nullptr;  // the ROM fonts' stand-ins, asked of the machine by InitText
    const std::uint8_t* Rom8x8 = nullptr;
    const std::uint8_t* Second8x8 = nullptr;  // style 3's glyphs
    video::RowOffsets rows;                   // the text module's own row table
};

void InitText(platform::Machine& machine, TextState& text);
void SetTextPos(TextState& text, std::uint16_t x, std::uint16_t y);
void SetTextColour(TextState& text, std::uint8_t colour);
void SetTextGradient(TextState& text, std::uint8_t from, std::uint8_t to);
void SetTextAttribute(TextState& text, std::uint8_t index, std::uint8_t value);
// What DrawText draws with: the ROM's 8x8 and 8x16 fonts, the second 8x8 set, the font file.
enum TextStyle : std::uint8_t {
    kStyle8x8 = 1,
    kStyle8x16 = 2,
    kStyleSecond8x8 = 3,
    kStyleFontFile = 4
};

// Code page 437 text of up to 255 characters, in a TextStyle.
void DrawText(TextState& text, std::string_view str, std::uint8_t style, video::Screen screen);
void DrawChar(const TextState& text, std::uint16_t x, std::uint16_t y, std::uint8_t c,
              std::uint8_t style, video::Screen screen);

bool LoadFont(platform::Machine& machine, TextState& text, const std::string& name);
void FreeFont(platform::Machine& machine, TextState& text);

}  // namespace text
