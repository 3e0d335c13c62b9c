// SPDX-License-Identifier: MIT
// game/backdrop.cpp: noise, wall bands, a sine pattern and smoothing make the playfield.
#include "game/backdrop.h"

#include <cmath>

#include "game/colours.h"

namespace game {

// Sets the base colours and paints the playfield whose pixel values are indices into them.
// DrawBackdrop works in WorkScreen in a fixed order: random ground noise, a brighter border, a
// wave pattern added through ShadeRect, the title's shadow, three smoothing passes and at last the
// sharp title. The values carry meaning beyond colour, since the frame code in play.cpp treats
// backdrop pixels 32 to 63 as wall.
void SetBasePalette(platform::Machine& m) {
    auto set = [&m](int index, int r, int g, int b) {
        video::SetPaletteEntry(m, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(r),
                               static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    };
    for (int i = 0; i < kBandColours; ++i) {
        set(kGroundFirst + i, 0, 0, 2 * i);
        set(kWallFirst + i, i, i, 63);
    }
    constexpr int kHalf = kBandColours / 2;
    for (int i = 0; i < kHalf; ++i) {
        set(kBodyFirst + i, 63, 4 * i, 0);  // snake: red to orange-yellow and back
        set(kBodyFirst + kHalf + i, 63, 63 - 4 * i, 0);
    }
    // The neck repeats the body's ramp under other indices, so both look alike while the collision
    // test can tell them apart.
    for (int i = 0; i < kHalf; ++i) {
        set(kNeckFirst + i, 63, 4 * i, 0);
        set(kNeckFirst + kHalf + i, 63, 63 - 4 * i, 0);
    }
    for (int i = 0; i < kPillHalfColours; ++i) {
        set(kPillFirst + i, 4 * i + 31, 4 * i + 31, 4 * i + 31);
        set(kPillFirst + kPillHalfColours + i, 4 * i + 31, 0, 0);
    }
    set(255, 63, 31, 31);
}

void ShadeRect(Program& p, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
               std::int16_t amount) {
    if (x1 > x2 || y1 > y2) return;
    // The counters are wider than the 16-bit limits, so the loops still end when x2 or y2 is
    // 65535.
    for (unsigned x = x1; x <= x2; ++x) {
        for (unsigned y = y1; y <= y2; ++y) {
            const auto px = static_cast<std::uint16_t>(x), py = static_cast<std::uint16_t>(y);
            auto v =
                static_cast<std::uint8_t>(video::GetPixel(p.rows, px, py, p.WorkScreen) + amount);
            if (v > 63) v = 63;
            video::PutPixel(p.rows, px, py, v, p.WorkScreen);
        }
    }
}

// The sum lies between -2 and 2 before rounding: i = 16 and j = 63 give about 1.0 + 1.0, so 2.
int PatternAmount(int i, int j) {
    return static_cast<int>(std::nearbyint(std::sin(i / 10.0) + std::cos(j / 10.0)));
}

static void DrawTitle(Program& p, std::uint16_t y) {
    text::SetTextPos(p.text, 110, y);
    text::SetTextColour(p.text, 0);
    text::DrawText(p.text, "FIZZLARK V.1.31", GameTextStyle(p), p.WorkScreen);
}

void DrawBackdrop(Program& p) {
    video::Screen s = p.WorkScreen;
    for (std::uint16_t x = 1; x <= 318; ++x)
        for (std::uint16_t y = 1; y <= 198; ++y)
            video::PutPixel(p.rows, x, y, static_cast<std::uint8_t>(p.machine.Random(32)), s);

    // Adding 48 moves the noise of 0 to 31 up to 48 to 79, which the cap brings to 48 to 63,
    // inside the wall band.
    ShadeRect(p, 0, 0, 319, 19, 48);
    ShadeRect(p, 0, 179, 319, 199, 48);
    ShadeRect(p, 0, 20, 4, 178, 48);
    ShadeRect(p, 314, 20, 319, 178, 48);

    for (int i = 2; i <= 158; ++i)
        for (int j = 10; j <= 90; ++j) {
            const auto x = static_cast<std::uint16_t>(2 * i), y = static_cast<std::uint16_t>(2 * j);
            ShadeRect(p, x, y, static_cast<std::uint16_t>(x + 2), static_cast<std::uint16_t>(y + 2),
                      static_cast<std::int16_t>(PatternAmount(i, j)));
        }

    DrawTitle(p, 185);  // the shadow, blurred by the passes below

    for (int pass = 0; pass < 3; ++pass)
        for (int y = 1; y <= 198; ++y)
            for (int x = 1; x <= 318; ++x) {
                const int o = y * video::kWidth + x;
                // The pass works in place, so the pixels above and to the left are already
                // smoothed. The mean of four values up to 63 stays at 63 or less.
                const unsigned sum =
                    s[o + video::kWidth] + s[o - video::kWidth] + s[o + 1] + s[o - 1];
                s[o] = static_cast<std::uint8_t>(sum / 4);
            }

    DrawTitle(p, 183);
}

}  // namespace game
