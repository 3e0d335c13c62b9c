// SPDX-License-Identifier: MIT
// platform/picture/display_layout.cpp: letterboxing and scale choice for the window.
#include "platform/picture/display_layout.h"

#include <algorithm>

namespace platform::picture {
namespace {

// Works out where the picture sits in a window, and the window size for a scale, from integers
// alone. ComputeLayout centres either a 4:3 area or a whole-number enlargement and falls back to a
// shrunken fit. ScaleThatFits tries sizes from WindowSizeForScale until one is too large.
constexpr int kBaseWidth = 320;
constexpr int kAspectHeight = 240;  // 320 x 200 stretched to 4:3
constexpr int kSquareHeight = 200;

Rect Centred(Size output, int w, int h) { return {(output.w - w) / 2, (output.h - h) / 2, w, h}; }

// The largest rectangle of the proportions num:den that fits the output.
Rect Fit(Size output, long long num, long long den) {
    // Tries the full width first: 1920 x 1080 at 4:3 gives h = 1440, too tall, so h = 1080 and w =
    // 1440, centred at x = 240.
    long long w = output.w;
    long long h = w * den / num;
    if (h > output.h) {
        h = output.h;
        w = h * num / den;
    }
    return Centred(output, static_cast<int>(std::max(1LL, w)), static_cast<int>(std::max(1LL, h)));
}

}  // namespace

Layout ComputeLayout(Size output, Size source, bool aspect) {
    Layout layout;
    if (output.w <= 0 || output.h <= 0 || source.w <= 0 || source.h <= 0) return layout;
    if (aspect) {
        layout.target = Fit(output, 4, 3);
        // Source 320 x 200 in a 1440 x 1080 target prescales by 4 and 5 to 1280 x 1000, leaving
        // the rest to the filter.
        layout.prescale = {source.w * std::max(1, layout.target.w / source.w),
                           source.h * std::max(1, layout.target.h / source.h)};
        layout.linear = layout.prescale != Size{layout.target.w, layout.target.h};
        return layout;
    }
    const int scale = std::min(output.w / source.w, output.h / source.h);
    if (scale >= 1) {
        layout.target = Centred(output, source.w * scale, source.h * scale);
        layout.prescale = {layout.target.w, layout.target.h};
        return layout;
    }
    layout.target = Fit(output, source.w, source.h);
    layout.prescale = source;
    layout.linear = true;
    return layout;
}

Size WindowSizeForScale(unsigned scale, bool aspect) {
    const int n = static_cast<int>(std::clamp(scale, 1u, 64u));
    return {n * kBaseWidth, n * (aspect ? kAspectHeight : kSquareHeight)};
}

unsigned ScaleThatFits(Size usable, bool aspect) {
    unsigned scale = 1;
    // Scale 1 is returned even if it does not fit.
    while (scale < 64) {
        const Size next = WindowSizeForScale(scale + 1, aspect);
        if (next.w > usable.w || next.h > usable.h) break;
        ++scale;
    }
    return scale;
}

}  // namespace platform::picture
