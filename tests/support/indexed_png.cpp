// SPDX-License-Identifier: MIT
// support/indexed_png.cpp: libpng reading of palette PNGs, rows unpacked to one byte per pixel.
#include "support/indexed_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace fizztest {

namespace {

// Reads a palette PNG through stdio and libpng and hands back either a filled image or an error
// text. ReadIndexedPng owns the file and the vectors, and ReadRaw does the decoding into them and
// reports failure as false. The sizes travel in this struct and reach the image only after the
// whole read has succeeded.
struct Raw {
    png_uint_32 width = 0, height = 0;
    int colourType = 0;
    png_colorp plte = nullptr;
    int plteCount = 0;
};

// Plain data only between setjmp and longjmp; the caller owns the vectors.
bool ReadRaw(std::FILE* file, Raw& raw, std::vector<std::uint8_t>& indices,
             std::vector<std::array<std::uint8_t, 3>>& palette, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call jumps back to here with a non-zero value, so a file cut
    // short in its pixel data also ends in this branch.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    raw.width = png_get_image_width(png, info);
    raw.height = png_get_image_height(png, info);
    raw.colourType = png_get_color_type(png, info);
    // A side of 8192 is accepted and 8193 is not, which keeps indices at 67108864 bytes or fewer.
    if (raw.colourType != PNG_COLOR_TYPE_PALETTE || raw.width == 0 || raw.height == 0 ||
        raw.width > 8192 || raw.height > 8192) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_packing(png);  // 1, 2, 4-bit indices to one byte each
    png_read_update_info(png, info);
    // raw.plte points into libpng's own storage, so the colours are copied out before the read
    // struct is destroyed.
    png_get_PLTE(png, info, &raw.plte, &raw.plteCount);
    palette.resize(static_cast<std::size_t>(raw.plteCount));
    for (int i = 0; i < raw.plteCount; ++i) {
        palette[static_cast<std::size_t>(i)] = {raw.plte[i].red, raw.plte[i].green,
                                                raw.plte[i].blue};
    }
    // Each row pointer aims into indices, which must not be resized after this. With width 320,
    // row 2 starts at byte 640.
    indices.resize(static_cast<std::size_t>(raw.width) * raw.height);
    rows.resize(raw.height);
    for (png_uint_32 y = 0; y < raw.height; ++y)
        rows[y] = indices.data() + std::size_t{y} * raw.width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

IndexedPng ReadIndexedPng(const std::string& path) {
    IndexedPng image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        image.error = path + ": cannot open";
        return image;
    }
    Raw raw;
    std::vector<png_bytep> rows;
    const bool read = ReadRaw(file, raw, image.indices, image.palette, rows);
    std::fclose(file);
    if (!read) {
        image.error = path + ": not a readable palette PNG";
        // A failure midway can leave the vectors sized and partly filled.
        image.indices.clear();
        image.palette.clear();
        return image;
    }
    image.ok = true;
    image.width = static_cast<int>(raw.width);
    image.height = static_cast<int>(raw.height);
    return image;
}

}  // namespace fizztest
