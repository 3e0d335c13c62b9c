// SPDX-License-Identifier: MIT
// platform/picture/display_layout.h: where the picture goes in the window, and how it is scaled there.
#pragma once

namespace platform::picture {

struct Size {
    int w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Layout {
    Rect target;          // the picture's area in the window; the rest is black
    Size prescale;        // whole-number size the source is blown up to without smoothing
    bool linear = false;  // the prescaled picture is filtered linearly into target
    friend bool operator==(const Layout&, const Layout&) = default;
};

// aspect: the 4:3 area of a CRT, reached by a whole-number prescale and then linear filtering.
// Otherwise square pixels at the largest whole-number scale that fits; a window smaller than
// the source gets it shrunk linearly instead.
Layout ComputeLayout(Size output, Size source, bool aspect);

// The window for --scale=N: N x (320 x 240) with the aspect, N x (320 x 200) without.
Size WindowSizeForScale(unsigned scale, bool aspect);
// The largest scale whose window fits in the desktop's usable area, at least 1.
unsigned ScaleThatFits(Size usable, bool aspect);

}  // namespace platform::picture
