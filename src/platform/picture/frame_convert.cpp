// SPDX-License-Identifier: MIT
// platform/picture/frame_convert.cpp: the DAC look-up that turns a screen into window pixels.
#include "platform/picture/frame_convert.h"

#include "platform/pc/dac_colour.h"

namespace platform::picture {

// Packs the DAC into a table of opaque colours, so that ConvertFrame needs one look-up per pixel.
// The table is a copy: after a DAC change it has to be built again before the next conversion.
void BuildPalette32(const Dac& dac, Palette32& palette) {
    for (std::size_t i = 0; i < dac.size(); ++i) {
        const Rgb c = dac[i];
        palette[i] = 0xFF000000u | std::uint32_t{ScaleDacComponent(c.r)} << 16 |
                     std::uint32_t{ScaleDacComponent(c.g)} << 8 |
                     std::uint32_t{ScaleDacComponent(c.b)};
    }
}

void ConvertFrame(const std::uint8_t* indices, int width, int height, const Palette32& palette,
                  std::uint32_t* pixels, std::size_t pitchPixels) {
    // Pixels between width and pitchPixels are left untouched in each row.
    for (int y = 0; y < height; ++y, pixels += pitchPixels, indices += width) {
        for (int x = 0; x < width; ++x) pixels[x] = palette[indices[x]];
    }
}

}  // namespace platform::picture
