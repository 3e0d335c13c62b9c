// SPDX-License-Identifier: MIT
// platform/sdl/shown_picture.cpp: the window's scaling once more, into a PNG file.
#include "platform/sdl/shown_picture.h"

#include <cerrno>

#include "platform/host/png_file.h"
#include "platform/picture/frame_scaler.h"

namespace platform::sdl {
namespace {

// Turns an indexed picture into screenshot pixels and writes them as an RGB PNG. ScreenshotSize
// picks the size, ScalePicture draws at it with a scaler of its own, so the window's scaler keeps
// its state, and WriteRgbPng packs the result. Nothing is kept between the calls.
constexpr unsigned kScreenshotScale = 3;  // the smallest screenshot is this window's picture

}  // namespace

Size ScreenshotSize(Size shownPicture, bool aspect) {
    const Size least = WindowSizeForScale(kScreenshotScale, aspect);
    // Both sides must reach the minimum; one short side is enough to fall back to the larger
    // picture.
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
    // The copy outlives the local scaler. It holds the scaler's width times height, which
    // WriteRgbPng checks against the size it is given.
    return {scaler.Pixels(), scaler.Pixels() + static_cast<std::size_t>(scaler.Width()) *
                                                   static_cast<std::size_t>(scaler.Height())};
}

int WriteRgbPng(const std::string& path, Size size, const std::vector<std::uint32_t>& pixels,
                std::string& error) {
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Alpha is dropped: 0xFF102030 becomes the bytes 10, 20, 30 in hex.
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    // WritePng gets a bare pointer, so a size that disagrees with the pixel count must stop here.
    if (pixels.size() != static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h)) {
        error = "cannot write " + path + ": no picture";
        return EINVAL;
    }
    const Result<void> written = WritePng(path, size.w, size.h, PngColour::Rgb, rgb.data());
    if (!written) {
        error = written.error().message;
        return written.error().code;
    }
    return 0;
}

}  // namespace platform::sdl
