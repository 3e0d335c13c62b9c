// SPDX-License-Identifier: MIT
// web/icon_pixels.cpp: the game's icon as raw RGBA for the site's icons (runs under node).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sdl/icon_art.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_pixels SIZE OUT.rgba\n");
        return 64;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "icon_pixels: size %s is not in 16..1024\n", argv[1]);
        return 64;
    }
    const std::vector<std::uint8_t> rgba = platform::DrawIcon(size);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 73;
    }
    return 0;
}
