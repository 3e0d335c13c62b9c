// SPDX-License-Identifier: MIT
// game/pills.cpp: pill sprite, schemes, the eating window and the kinds' effects.
#include "game/pills.h"

#include "game/colours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace game {

// 0 transparent, 1 upper half, 2 lower half.
static constexpr std::uint8_t kPillPattern[10][5] = {
    {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, {0, 2, 2, 2, 0},
};

// Gives one half of the pill a tinted ramp and the other a grey one, with a random draw choosing
// which. A component starts at half its value and rises in eight steps: 63 gives base 31 and step
// 4, so 31, 35 and on to 59, level with the grey, while 0 stays 0.
void ApplyPillScheme(Program& p, PillScheme scheme) {
    const int comp[3] = {scheme.red, scheme.green, scheme.blue};
    int base[3], step[3];
    for (int c = 0; c < 3; ++c) {
        base[c] = comp[c] / 2;
        step[c] = static_cast<int>(std::nearbyint((comp[c] - base[c]) / 8.0));
    }
    const std::uint32_t h = p.machine.Random(2);
    for (int i = 0; i < 8; ++i) {
        const auto grey = static_cast<std::uint8_t>(31 + 4 * i);
        constexpr std::uint8_t kUpper = kPillFirst, kLower = kPillFirst + kPillHalfColours;
        const auto tintIndex = static_cast<std::uint8_t>((h == 0 ? kUpper : kLower) + i);
        const auto greyIndex = static_cast<std::uint8_t>((h == 0 ? kLower : kUpper) + i);
        video::SetPaletteEntry(p.machine, tintIndex,
                               static_cast<std::uint8_t>(base[0] + i * step[0]),
                               static_cast<std::uint8_t>(base[1] + i * step[1]),
                               static_cast<std::uint8_t>(base[2] + i * step[2]));
        video::SetPaletteEntry(p.machine, greyIndex, grey, grey, grey);
    }
}

// Kinds 0 to 3 are cyan, 4 and 5 red, 6 and 7 magenta, 8 and 9 green. The groups must match those
// in EatPill, or the colour no longer tells the effect.
void SetPillPalette(Program& p, std::uint8_t kind) {
    if (kind <= 3) ApplyPillScheme(p, kCyan);
    else if (kind <= 5) ApplyPillScheme(p, kRed);
    else if (kind <= 7) ApplyPillScheme(p, kMagenta);
    else if (kind <= 9) ApplyPillScheme(p, kGreen);
}

void DrawPill(Program& p, std::uint16_t x, std::uint16_t y, video::Screen screen) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j) {
            const std::uint8_t v = kPillPattern[j][i];
            if (v == 0) continue;
            // Shades darken to the right and downward but stay within their half's eight colours:
            // pattern value 1 uses 137 to 143, and value 2 uses 129 to 134.
            const int colour =
                v == 1 ? kPillLast - i - j / 2 : kPillLast - kPillHalfColours - i - j / 4;
            video::PutPixel(p.rows, static_cast<std::uint16_t>(x + i),
                            static_cast<std::uint16_t>(y + j), static_cast<std::uint8_t>(colour),
                            screen);
        }
}

// PillX and PillY are the top left corner of the 5 by 10 sprite, so the inclusive box reaches two
// pixels beyond it to the left and above, and three to the right and below.
bool PillEaten(const Game& g) {
    const double dx = g.HeadX - g.PillX, dy = g.HeadY - g.PillY;
    return dx >= -2.0 && dx <= 7.0 && dy >= -2.0 && dy <= 12.0;
}

// Near: column distance (kept in 8 bits) at most 4 and row distance at most 6, from the centre.
static bool NearTrail(const Game& g, int cx, int cy) {
    // The limit is inclusive because the entry at SnakeLength, the dot just dropped from the tail,
    // is still in the trail.
    for (int k = 0; k <= g.SnakeLength; ++k) {
        const TrailPoint& t = g.BodyTrail[static_cast<std::size_t>(k)];
        // The mask makes some far dots count as near: cx = 32 and t.x = 290 are 258 apart, which
        // becomes 2.
        const int dx = std::abs(cx - t.x) & 0xFF;
        const int dy = std::abs(cy - t.y);
        if (dx <= 4 && dy <= 6) return true;
    }
    return false;
}

// Candidates cover x 30 to 184 and y 30 to 159. If all tries land near the trail, the last one
// stands, so a long snake cannot hold up the frame.
void PlacePill(Program& p) {
    Game& g = p.game;
    for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
        g.PillX = static_cast<std::uint16_t>(p.machine.Random(155) + 30);
        g.PillY = static_cast<std::uint16_t>(p.machine.Random(130) + 30);
        if (!NearTrail(g, g.PillX + 2, g.PillY + 5)) return;
    }
}

void EatPill(Program& p) {
    Game& g = p.game;
    // Must come before PlacePill, which overwrites the position of the pill being erased.
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 5; ++i) {
            const auto x = static_cast<std::uint16_t>(g.PillX + i),
                       y = static_cast<std::uint16_t>(g.PillY + j);
            video::PutPixel(p.rows, x, y, video::GetPixel(p.rows, x, y, p.BackScreen),
                            p.WorkScreen);
        }

    // Kinds 6 and 7 add 60, 65 or 70 to the target length, the others 30, 35 or 40.
    const unsigned base = (g.PillKind == 6 || g.PillKind == 7) ? 60 : 30;
    const unsigned grow = base + 5 * p.machine.Random(3);
    // TargetLength is 16-bit; past its top it stays there rather than wrapping to a short snake.
    g.TargetLength = static_cast<std::uint16_t>(std::min(65535u, g.TargetLength + grow));
    // The constants are applied in extended precision, the result kept in the 48-bit real.
    const long double drift = g.Drift;
    if (g.PillKind <= 3 || g.PillKind == 6 || g.PillKind == 7) {
        g.Drift = static_cast<double>(drift + 0.005L);
    } else if (g.PillKind <= 5) {
        g.Drift = static_cast<double>(drift + 0.025L);
    } else {
        // Compared at Drift's own precision, so a Drift that holds 0.01 counts as 0.01.
        g.Drift = g.Drift > 0.01 ? static_cast<double>(drift - 0.01L) : 0.0;
    }

    PlacePill(p);
    // Drawn only after the growth and drift above, which depend on the kind just eaten.
    g.PillKind = static_cast<std::uint8_t>(p.machine.Random(10));
    SetPillPalette(p, g.PillKind);
}

}  // namespace game
