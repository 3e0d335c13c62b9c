// SPDX-License-Identifier: MIT
// platform/host/png_file.h: a picture of 8-bit samples written whole as a PNG file.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include "platform/base/result.h"

namespace platform {

enum class PngColour : std::uint8_t {
    Palette,  // one byte a pixel, an index into the palette
    Rgb,      // three bytes a pixel: red, green, blue
    Rgba,     // four: red, green, blue and alpha
};

struct PngRgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// rows: height rows of width pixels, top to bottom, without padding. palette: Palette's entries
// (at most 256), empty otherwise. Fails with an errno (EIO when libpng fails) and a one-line
// reason naming path.
[[nodiscard]] Result<void> WritePng(const std::string& path, int width, int height,
                                    PngColour colour, const std::uint8_t* rows,
                                    std::span<const PngRgb> palette = {});

}  // namespace platform
