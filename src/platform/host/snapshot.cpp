// SPDX-License-Identifier: MIT
// platform/host/snapshot.cpp: writing indexed PNGs with libpng.
#include "platform/host/snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/base/regular_files.h"
#include "platform/pc/dac_colour.h"

namespace platform {

// Kept apart from everything with a destructor, because libpng reports errors by longjmp.
static bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* indices,
                     const png_color* palette) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

Result<void> WriteIndexedPng(const std::string& path, int width, int height,
                             const std::uint8_t* indices, const Dac& dac) {
    png_color palette[256];
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i] = png_color{ScaleDacComponent(dac[i].r), ScaleDacComponent(dac[i].g),
                               ScaleDacComponent(dac[i].b)};
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        const int code = errno;
        return Error{code, "cannot write " + path + ": " + FileErrorText(code)};
    }
    const bool written = WritePng(file, width, height, indices, palette);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return Error{EIO, "cannot write " + path + ": PNG output failed"};
    }
    return {};
}

}  // namespace platform
