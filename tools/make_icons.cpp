// SPDX-License-Identifier: MIT
// tools/make_icons.cpp: writes the game's icon as PNGs in the hicolor theme's folder layout.
//
// Usage: make_icons OUT_DIR   (makes OUT_DIR/NxN/apps/fizzlark.png for each size)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/png_file.h"
#include "platform/sdl/icon_art.h"

namespace {

// Loops over a fixed list of sizes and, for each, makes a folder, draws the icon as RGBA pixels in
// memory and writes it out, stopping at the first failure with files already written left in
// place.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUT_DIR\n");
        return 64;
    }
    for (int size : kSizes) {
        const std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" +
                                std::to_string(size) + "/apps";
        // With an error code the call reports failure here instead of throwing, and a folder that
        // already exists is no error, so the tool can run again over its own output.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Built before the check so that the message can name the file.
        const std::string path = dir + "/fizzlark.png";
        if (ec) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> rgba = platform::DrawIcon(size);
        const platform::Result<void> written =
            platform::WritePng(path, size, size, platform::PngColour::Rgba, rgba.data());
        if (!written) {
            std::fprintf(stderr, "make_icons: %s\n", written.error().message.c_str());
            return 1;
        }
    }
    return 0;
}
