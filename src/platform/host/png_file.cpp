// SPDX-License-Identifier: MIT
// platform/host/png_file.cpp: PNG files written with libpng.
#include "platform/host/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/base/regular_files.h"

namespace platform {
namespace {

// Writes an array of 8-bit samples to a PNG through libpng. WritePng checks the palette, converts
// it, works out the colour type and row length, and opens and closes the file; WriteRows makes the
// libpng calls in between and turns their errors into false. Success needs both the writing and
// the closing to work.
constexpr std::size_t kMaxPaletteEntries = 256;  // what an 8-bit index reaches

// Kept apart from everything with a destructor, because libpng reports errors by longjmp.
bool WriteRows(std::FILE* file, int width, int height, int colourType, const png_color* palette,
               int entries, const std::uint8_t* rows, std::size_t rowBytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; an error in a later libpng call jumps back here with another
    // value, and the block below frees both structs. Neither pointer is changed after this line,
    // so both still hold after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Has to come before png_write_info, which writes the palette out ahead of the pixels.
    if (entries > 0) png_set_PLTE(png, info, palette, entries);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows + static_cast<std::size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<void> WritePng(const std::string& path, int width, int height, PngColour colour,
                      const std::uint8_t* rows, std::span<const PngRgb> palette) {
    // Keeps the copy below inside entries, and comes before fopen so that a refusal does not empty
    // an existing file.
    if (palette.size() > kMaxPaletteEntries) {
        return Error{EINVAL, "cannot write " + path + ": more than 256 palette entries"};
    }
    png_color entries[kMaxPaletteEntries];
    for (std::size_t i = 0; i < palette.size(); ++i) {
        entries[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
    }
    int type = PNG_COLOR_TYPE_PALETTE;
    std::size_t pixelBytes = 1;
    switch (colour) {
        case PngColour::Palette: break;
        case PngColour::Rgb:
            type = PNG_COLOR_TYPE_RGB;
            pixelBytes = 3;
            break;
        case PngColour::Rgba:
            type = PNG_COLOR_TYPE_RGBA;
            pixelBytes = 4;
            break;
    }
    // One byte a sample: a row 320 wide takes 320, 960 or 1280 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        const int code = errno;
        return Error{code, "cannot write " + path + ": " + FileErrorText(code)};
    }
    const bool written = WriteRows(file, width, height, type, entries,
                                   static_cast<int>(palette.size()), rows, rowBytes);
    // Closed even after a failed write. fclose sends out what is still buffered, so a full disk
    // may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return Error{EIO, "cannot write " + path + ": PNG output failed"};
    }
    return {};
}

}  // namespace platform
