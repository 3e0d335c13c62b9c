// SPDX-License-Identifier: MIT
// platform/picture/frame_convert.h: indexed pictures through the DAC into 32-bit window pixels.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include "platform/machine.h"

namespace platform::picture {

// One DAC entry per index as 0xAARRGGBB (SDL's ARGB8888), opaque, components scaled to 8 bits.
using Palette32 = std::array<std::uint32_t, 256>;

void BuildPalette32(const Dac& dac, Palette32& palette);

// width x height indices, rows packed, into rows of pitchPixels pixels.
void ConvertFrame(const std::uint8_t* indices, int width, int height, const Palette32& palette,
                  std::uint32_t* pixels, std::size_t pitchPixels);

}  // namespace platform::picture
