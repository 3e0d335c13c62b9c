// SPDX-License-Identifier: MIT
// tools/scale_picture.cpp: one picture through the window's scaler, for the page's pixel check.
// Usage: scale_picture WIDTH HEIGHT TARGET_WIDTH TARGET_HEIGHT [--no-aspect]
// Reads a 256-entry palette (R G B bytes) then WIDTH x HEIGHT indices on stdin; writes the
// picture as the window lays it out in a TARGET_WIDTH x TARGET_HEIGHT area, R G B A, on stdout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/frame_scaler.h"

namespace {

int Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 8192) {
        std::fprintf(stderr, "scale_picture: '%s' is not a size from 1 to 8192\n", text);
        std::exit(64);
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace platform::picture;
    if (argc < 5 || argc > 6 || (argc == 6 && std::strcmp(argv[5], "--no-aspect") != 0)) {
        std::fprintf(
            stderr, "usage: scale_picture WIDTH HEIGHT TARGET_WIDTH TARGET_HEIGHT [--no-aspect]\n");
        return 64;
    }
    const Size source{Number(argv[1]), Number(argv[2])};
    const Size area{Number(argv[3]), Number(argv[4])};
    unsigned char rgb[256 * 3];
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(source.w) * source.h);
    if (std::fread(rgb, 1, sizeof rgb, stdin) != sizeof rgb ||
        std::fread(indices.data(), 1, indices.size(), stdin) != indices.size()) {
        std::fprintf(stderr, "scale_picture: stdin ends before the palette and the picture\n");
        return 65;
    }
    Palette32 palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = 0xFF000000u | std::uint32_t{rgb[i * 3]} << 16 |
                     std::uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    }
    Layout layout = ComputeLayout(area, source, argc == 5);
    layout.target.x = layout.target.y = 0;
    FrameScaler scaler;
    scaler.Draw(indices.data(), source, palette, layout);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(scaler.Width()) * scaler.Height() * 4);
    const std::uint32_t* pixels = scaler.Pixels();
    for (std::size_t i = 0; i < static_cast<std::size_t>(scaler.Width()) * scaler.Height(); ++i) {
        const std::uint32_t c = pixels[i];
        for (const int shift : {16, 8, 0, 24}) out.push_back(static_cast<std::uint8_t>(c >> shift));
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 74;
}
