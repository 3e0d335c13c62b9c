// SPDX-License-Identifier: MIT
// platform/sdl/notice_overlay.h: a notice drawn on the window, beside or over its picture (never into video memory).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/picture/display_layout.h"

namespace platform::sdl {

// The picture's sizes, layout and scaler are shared with the page.
using namespace platform::picture;

constexpr std::uint64_t kNoticeShownUs = 2000000;  // how long a notice stays up
// The board's verdict on a game is read at leisure (and F8 shows it again).
constexpr std::uint64_t kBoardNoticeShownUs = 8000000;

// Where a notice goes in a window of the given size whose picture is at picture: in the black
// band below the picture (or above it, or beside it) when the line fits there, so the game's own
// words stay clear; else small and translucent over the picture's bottom edge. The text is in
// the built-in 8 x 16 font blown up by a whole number that suits the window (smaller for a text
// that would not fit; a text too long even then keeps its end, after "...").
struct NoticeBox {
    Rect box;  // in the window's pixels
    int scale = 1;
    bool overPicture = false;  // translucent over the picture, not on a black band
    std::string glyphs;        // code page 437, as drawn
};

NoticeBox PlaceNotice(const std::string& text, Size window, Rect picture);

// Draws the box over rows [firstRow, firstRow + rows) of a window of 0xAARRGGBB pixels whose
// row firstRow starts at pixels; rows outside the box are left alone.
void DrawNotice(const NoticeBox& notice, int firstRow, int rows, std::uint32_t* pixels,
                std::size_t pitchPixels);

}  // namespace platform::sdl
