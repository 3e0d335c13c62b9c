// SPDX-License-Identifier: MIT
// platform/sdl/shown_picture.h: the window's picture as the player sees it, for F12's PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"

namespace platform::sdl {

// The picture's sizes, layout and scaler are shared with the page.
using namespace platform::picture;

// The size a screenshot is drawn at: the picture's own size in the window, or, when that is
// smaller, the window of --scale=3 (960 x 720; 960 x 600 with square pixels).
Size ScreenshotSize(Size shownPicture, bool aspect);

// The picture scaled as the window scales it (4:3, or square pixels) to fill size: rows of
// 0xAARRGGBB pixels.
std::vector<std::uint32_t> ScalePicture(const std::uint8_t* indices, Size source,
                                        const Palette32& palette, Size size, bool aspect);

// An RGB PNG of those pixels. Returns 0 or an errno, error then holding a one-line reason.
int WriteRgbPng(const std::string& path, Size size, const std::vector<std::uint32_t>& pixels,
                std::string& error);

}  // namespace platform::sdl
