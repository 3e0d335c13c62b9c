// SPDX-License-Identifier: MIT
// platform/pc/default_palettes.cpp: the mode-set palettes, computed rather than tabulated.
#include "platform/pc/default_palettes.h"

#include <array>

namespace platform {

// An EGA colour number (rgbRGB, bit 0 blue at 2/3) as a 6-bit DAC entry.
static Rgb EgaColour(unsigned i) {
    auto level = [i](unsigned high, unsigned low) {
        return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
    };
    return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

Dac TextModePalette() {
    Dac dac{};
    for (unsigned i = 0; i < 64; ++i) dac[i] = EgaColour(i);
    return dac;
}

Dac GraphicsModePalette() {
    Dac dac{};
    // The 16 text colours in their CGA order: entry 6 is brown, not dark yellow.
    constexpr std::array<std::uint8_t, 16> ega = {0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};
    for (unsigned i = 0; i < 16; ++i) dac[i] = EgaColour(ega[i]);
    for (unsigned i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>((i * 63 + 7) / 15);
        dac[16 + i] = Rgb{v, v, v};
    }
    // Nine rings of 24 hues: three brightnesses, each at strong, medium and weak saturation.
    // A ring walks the colour hexagon blue, magenta, red, yellow, green, cyan in steps of 1/4.
    constexpr std::array<std::uint8_t, 3> peak = {63, 28, 16};
    unsigned index = 32;
    for (std::uint8_t top : peak) {
        for (unsigned saturation = 0; saturation < 3; ++saturation) {
            const unsigned low = top * saturation * 2 / 9;  // 0, 2/9, 4/9 of the peak
            auto mix = [&](unsigned quarter) {
                return static_cast<std::uint8_t>(low + (top - low) * quarter / 4);
            };
            for (unsigned hue = 0; hue < 24; ++hue) {
                const unsigned edge = hue / 4, step = hue % 4;
                Rgb c;
                switch (edge) {
                    case 0: c = {mix(step), mix(0), mix(4)}; break;       // blue to magenta
                    case 1: c = {mix(4), mix(0), mix(4 - step)}; break;   // magenta to red
                    case 2: c = {mix(4), mix(step), mix(0)}; break;       // red to yellow
                    case 3: c = {mix(4 - step), mix(4), mix(0)}; break;   // yellow to green
                    case 4: c = {mix(0), mix(4), mix(step)}; break;       // green to cyan
                    default: c = {mix(0), mix(4 - step), mix(4)}; break;  // cyan to blue
                }
                dac[index++] = c;
            }
        }
    }
    return dac;  // 248..255 stay black
}

}  // namespace platform
