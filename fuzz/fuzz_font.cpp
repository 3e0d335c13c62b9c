// SPDX-License-Identifier: MIT
// fuzz/fuzz_font.cpp: any bytes as the font file, then its glyphs drawn, also across the edges.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InWorkDir inWorkDir;
    fuzz::FuzzMachine& machine = fuzz::Machine();
    fuzz::WriteInput("fizzlark.003", data, size);
    const std::size_t freeBefore = machine.FreeMemory();
    text::TextState text;
    text::InitText(machine, text);
    const bool loaded = text::LoadFont(machine, text, "fizzlark.003");
    if (loaded != (size >= text::kFontBytes) || machine.OpenCount() != 0) __builtin_trap();

    // The file's first bytes also place the text and pick its attributes, so drawing near
    // and past the screen's edges is tried with the loaded glyphs.
    const auto byte = [&](std::size_t i) { return i < size ? data[i] : std::uint8_t{0}; };
    std::vector<std::uint8_t> screen(video::kScreenBytes);
    for (std::uint8_t a = 0; a < 4; ++a) {
        text::SetTextAttribute(text, a, static_cast<std::uint8_t>(byte(a) & 1));
    }
    text::SetTextGradient(text, byte(4), byte(5));
    std::string all(256, '\0');
    for (int c = 0; c < 256; ++c) all[static_cast<std::size_t>(c)] = static_cast<char>(c);
    const auto at = [&](std::size_t i) {
        text::SetTextPos(text, static_cast<std::uint16_t>(byte(i) | byte(i + 1) << 8),
                         static_cast<std::uint16_t>(byte(i + 2) | byte(i + 3) << 8));
    };
    // Every glyph of the loaded font; the built-in styles only once around, for the edges.
    at(6);
    for (std::size_t from = 0; from < all.size(); from += 40) {
        text::DrawText(text, std::string_view(all).substr(from, 40), 4, screen.data());
    }
    for (std::uint8_t style = 0; style <= 5; ++style) {
        at(10);
        text::DrawText(text, std::string_view(all).substr(byte(14), 3), style, screen.data());
    }
    text::FreeFont(machine, text);
    fuzz::CheckNothingLeft(machine, freeBefore);
    return 0;
}
