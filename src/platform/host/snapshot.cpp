// SPDX-License-Identifier: MIT
// platform/host/snapshot.cpp: DAC indices as an indexed PNG, the DAC scaled to its palette.
#include "platform/host/snapshot.h"

#include <array>

#include "platform/host/png_file.h"
#include "platform/pc/dac_colour.h"

namespace platform {

Result<void> WriteIndexedPng(const std::string& path, int width, int height,
                             const std::uint8_t* indices, const Dac& dac) {
    std::array<PngRgb, 256> palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = PngRgb{ScaleDacComponent(dac[i].r), ScaleDacComponent(dac[i].g),
                            ScaleDacComponent(dac[i].b)};
    }
    return WritePng(path, width, height, PngColour::Palette, indices, palette);
}

}  // namespace platform
