// SPDX-License-Identifier: MIT
// platform/sdl/shown_picture.cpp: the window's scaling once more, into a PNG file.
#include "platform/sdl/shown_picture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/base/regular_files.h"
#include "platform/picture/frame_scaler.h"

namespace platform::sdl {
namespace {

constexpr unsigned kScreenshotScale = 3;  // the smallest screenshot is this window's picture

// Kept apart from everything with a destructor, because libpng reports errors by longjmp.
bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Size ScreenshotSize(Size shownPicture, bool aspect) {
    const Size least = WindowSizeForScale(kScreenshotScale, aspect);
    if (shownPicture.w >= least.w && shownPicture.h >= least.h) return shownPicture;
    return least;
}

std::vector<std::uint32_t> ScalePicture(const std::uint8_t* indices, Size source,
                                        const Palette32& palette, Size size, bool aspect) {
    FrameScaler scaler;
    const Layout placed = ComputeLayout(size, source, aspect);
    Layout layout = placed;
    layout.target.x = layout.target.y = 0;  // the picture alone, without the window's borders
    scaler.Draw(indices, source, palette, layout);
    return {scaler.Pixels(), scaler.Pixels() + static_cast<std::size_t>(scaler.Width()) *
                                                   static_cast<std::size_t>(scaler.Height())};
}

int WriteRgbPng(const std::string& path, Size size, const std::vector<std::uint32_t>& pixels,
                std::string& error) {
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    if (pixels.size() != static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h)) {
        error = "cannot write " + path + ": no picture";
        return EINVAL;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        const int code = errno;
        error = "cannot write " + path + ": " + FileErrorText(code);
        return code;
    }
    const bool written = WritePng(file, size.w, size.h, rgb.data());
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": PNG output failed";
        return EIO;
    }
    return 0;
}

}  // namespace platform::sdl
