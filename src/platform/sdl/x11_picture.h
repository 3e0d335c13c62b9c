// SPDX-License-Identifier: MIT
// platform/sdl/x11_picture.h: the window's picture in memory shared with the X server, put without a round trip.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/picture/display_layout.h"

namespace platform::sdl {

// The picture's sizes, layout and scaler are shared with the page.
using namespace platform::picture;

// SDL's window surface waits for the server after every update (XSync): a round trip and a
// sleep per present. This puts the changed rows from a shared-memory image and flushes, without
// waiting. The server may still be reading a put when the next frame's rows are drawn (a
// refresh later): at worst a row of the next frame shows a moment early, and it is put again
// with that frame, so what stays shown is always right. For a local X server with MIT-SHM and
// a 24-bit true-colour visual laid out as 0xRRGGBB; elsewhere the window keeps SDL's surface.
class X11Picture {
public:
    X11Picture() = default;
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // On SDL's connection (display) to its window; false when it cannot be used there.
    bool Open(void* display, unsigned long window);
    bool IsOpen() const { return display_ != nullptr; }
    // Lets go of the image and the server's resources (before SDL's window and connection go).
    void Close();
    // An image of the window's size to draw into (made anew when the size changed: black).
    bool Fit(Size size);
    std::uint32_t* Pixels() const { return pixels_; }
    std::size_t PitchPixels() const { return pitch_; }
    Size ImageSize() const { return size_; }
    // Sends these rows of the image to the window and returns at once.
    void Put(const std::vector<Rect>& rects);

private:
    void Release();

    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* visual_ = nullptr;
    int depth_ = 0;
    void* image_ = nullptr;  // XImage
    struct Segment;
    Segment* segment_ = nullptr;  // XShmSegmentInfo
    std::uint32_t* pixels_ = nullptr;
    std::size_t pitch_ = 0;
    Size size_;
};

}  // namespace platform::sdl
