// SPDX-License-Identifier: MIT
// The pill's colours, sprite, eating window, kinds' effects and placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "fixture.h"
#include "game/pills.h"

namespace game {
namespace {

using testing::ProgramFixture;

// Checks a pill from its colours to its replacement: SetPillPalette and DrawPill decide how it
// looks, PillEaten when the head reaches it, EatPill what it does to the snake, and PlacePill
// where the next one goes. The position, kind, drift and lengths are shared through Game, so tests
// set those fields directly before a call. Palette and placement depend on the machine's random
// numbers, which the seed makes repeatable.
TEST(Pills, SchemesTintOneHalfAndGreyTheOther) {
    struct Case {
        std::uint8_t kind;
        bool red, green, blue;
    };
    const Case cases[] = {
        {0, 0, 1, 1}, {3, 0, 1, 1}, {4, 1, 0, 0}, {5, 1, 0, 0},
        {6, 1, 0, 1}, {7, 1, 0, 1}, {8, 0, 1, 0}, {9, 0, 1, 0},
    };
    int tintedLower = 0;
    // A different seed per case is needed: with one seed all eight fixtures would draw the same
    // half, and the two checks after the loop would fail.
    std::uint64_t seed = 100;
    for (const Case& c : cases) {
        platform::Options o = testing::HeadlessOptions();
        o.seed = seed++;
        ProgramFixture f(o);
        SetPillPalette(*f, c.kind);
        // Entry 135 is the last of the lower half, and 59 is its brightest step, 31 + 4 * 7. No
        // kind lights all three channels, so a tinted entry cannot equal this grey.
        const bool lowerGrey = f.machine->GetDac(135) == platform::Rgb{59, 59, 59};
        tintedLower += !lowerGrey;
        for (int i = 0; i < 8; ++i) {
            const auto lit = static_cast<std::uint8_t>(31 + 4 * i);
            const platform::Rgb tint{c.red ? lit : std::uint8_t(0), c.green ? lit : std::uint8_t(0),
                                     c.blue ? lit : std::uint8_t(0)};
            const int tintIndex = (lowerGrey ? 136 : 128) + i,
                      greyIndex = (lowerGrey ? 128 : 136) + i;
            EXPECT_EQ(f.machine->GetDac(static_cast<std::uint8_t>(tintIndex)), tint)
                << int(c.kind) << " " << i;
            EXPECT_EQ(f.machine->GetDac(static_cast<std::uint8_t>(greyIndex)),
                      (platform::Rgb{lit, lit, lit}));
        }
    }
    EXPECT_GT(tintedLower, 0);  // the half that is tinted is drawn at random
    EXPECT_LT(tintedLower, 8);
}

TEST(Pills, OtherKindsChangeNothing) {
    ProgramFixture f;
    // Read first and compared later, so the test does not depend on the palette a new machine
    // starts with.
    const platform::Rgb before = f.machine->GetDac(130);
    SetPillPalette(*f, 10);
    SetPillPalette(*f, 255);
    EXPECT_EQ(f.machine->GetDac(130), before);
}

TEST(Pills, SpriteColoursDarkenRightAndDown) {
    ProgramFixture f;
    // The sprite's upper rows use entries from 136 and its lower rows those from 128, the two
    // halves that SetPillPalette colours. The seam lies between row 4 (137) and row 5 (134).
    DrawPill(*f, 100, 50, f->WorkScreen);
    auto at = [&](int x, int y) { return int(f->WorkScreen[(50 + y) * 320 + 100 + x]); };
    EXPECT_EQ(at(0, 0), 0);  // rounded corners stay transparent
    EXPECT_EQ(at(4, 0), 0);
    EXPECT_EQ(at(0, 9), 0);
    EXPECT_EQ(at(1, 0), 142);
    EXPECT_EQ(at(0, 1), 143);
    EXPECT_EQ(at(4, 4), 137);
    EXPECT_EQ(at(0, 5), 134);
    EXPECT_EQ(at(4, 8), 129);
    EXPECT_EQ(at(3, 9), 130);
    int drawn = 0;
    for (int i = 0; i < 64000; ++i) drawn += f->WorkScreen[i] != 0;
    // 5 x 10 is 50 pixels, less the four transparent corners.
    EXPECT_EQ(drawn, 46);
}

TEST(Pills, EatingWindowBoundsIncluded) {
    struct Case {
        double dx, dy;
        bool eaten;
    };
    // Offsets are head minus pill. The sprite spans 0 to 4 by 0 to 9, so the window reaches 2
    // beyond its left and top and 3 beyond its right and bottom.
    const Case cases[] = {
        {-2.0, -2.0, true}, {7.0, 12.0, true}, {-2.0, 12.0, true}, {0, 0, true},
        {-2.01, 0, false},  {7.01, 0, false},  {0, -2.01, false},  {0, 12.01, false},
    };
    for (const Case& c : cases) {
        Game g;
        g.PillX = 100;
        g.PillY = 60;
        g.HeadX = 100 + c.dx;
        g.HeadY = 60 + c.dy;
        EXPECT_EQ(PillEaten(g), c.eaten) << c.dx << "," << c.dy;
    }
}

TEST(Pills, KindsGrowTheTargetAndChangeDrift) {
    struct Case {
        std::uint8_t kind;
        double driftBefore;
        double driftAfter;
        unsigned minGrow, maxGrow;
    };
    // Kinds 0, 3, 6 and 7 add 0.005 to the drift, 4 and 5 add 0.025, and 8 and 9 take off 0.01 but
    // stop at zero: 0.005 becomes 0, not -0.005. Kinds 6 and 7 grow the target by 60 to 70 instead
    // of 30 to 40.
    const Case cases[] = {
        {0, 0.0, 0.005, 30, 40},
        {3, 0.01, 0.015, 30, 40},
        {4, 0.0, 0.025, 30, 40},
        {5, 0.05, 0.075, 30, 40},
        {6, 0.0, 0.005, 60, 70},
        {7, 0.0, 0.005, 60, 70},
        {8, 0.01, 0.0, 30, 40},
        {9, 0.005, 0.0, 30, 40},
        {8, 0.03, 0.02, 30, 40},
        {9, static_cast<double>(0.005L + 0.005L), 0.0, 30, 40},  // two cyan pills, then green
    };
    for (const Case& c : cases) {
        ProgramFixture f;
        Game& g = f->game;
        g.PillKind = c.kind;
        g.Drift = c.driftBefore;
        g.TargetLength = 20;
        EatPill(*f);
        EXPECT_NEAR(g.Drift, c.driftAfter, 1e-12) << int(c.kind);
        // The tolerance above would accept a tiny remainder, so a drift that should be gone is
        // also compared exactly.
        if (c.driftAfter == 0.0) {
            EXPECT_EQ(g.Drift, 0.0);
        }
        // Unsigned on purpose of the range check: a target below 20 would wrap to a huge value and
        // fail the upper bound.
        const unsigned grow = g.TargetLength - 20u;
        EXPECT_GE(grow, c.minGrow);
        EXPECT_LE(grow, c.maxGrow);
        EXPECT_EQ(grow % 5, 0u);
        // EatPill has already placed the next pill, so these are the new position and kind.
        EXPECT_GE(g.PillX, 30);
        EXPECT_LE(g.PillX, 184);
        EXPECT_GE(g.PillY, 30);
        EXPECT_LE(g.PillY, 159);
        EXPECT_LE(g.PillKind, 9);
    }
}

TEST(Pills, EatingErasesTheOldPillFromTheBackdrop) {
    ProgramFixture f;
    // The pattern's values, 0 to 6, differ from the pill's colours, so a pixel of the old pill
    // left behind would show. The corners, which DrawPill skips, are compared too.
    for (int i = 0; i < 64000; ++i) f->BackScreen[i] = static_cast<std::uint8_t>(i % 7);
    Game& g = f->game;
    g.PillX = 40;
    g.PillY = 40;
    DrawPill(*f, 40, 40, f->WorkScreen);
    EatPill(*f);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 5; ++i) {
            const int o = (40 + j) * 320 + 40 + i;
            EXPECT_EQ(f->WorkScreen[o], f->BackScreen[o]);
        }
}

// Wherever the body lies, a placed pill's 5 x 10 sprite never touches one of its plus-shaped dots
// (each covers the 3 x 3 box around its trail entry). The layouts leave room, so the placement
// never has to settle for a crowded spot.
TEST(Pills, APlacedPillTouchesNoDotOfTheBody) {
    struct Layout {
        const char* name;
        std::vector<TrailPoint> trail;
    };
    std::vector<Layout> layouts;
    {
        // Dots cover three rows, so laps 20 apart leave 17 free rows for a pill 10 high.
        Layout coil{"a coil of laps 20 rows apart", {}};
        for (int k = 0; k < 1400; ++k) {
            coil.trail.push_back(TrailPoint{static_cast<std::uint16_t>(30 + k % 160),
                                            static_cast<std::uint8_t>(32 + (k / 160) * 20)});
        }
        layouts.push_back(coil);
        // Columns 12 apart leave 9 free columns between dots for a pill 5 wide.
        Layout columns{"columns 12 apart", {}};
        for (int k = 0; k < 2000; ++k) {
            columns.trail.push_back(TrailPoint{static_cast<std::uint16_t>(28 + (k / 140) * 12),
                                               static_cast<std::uint8_t>(28 + k % 140)});
        }
        layouts.push_back(columns);
        Layout scattered{"scattered dots", {}};
        // The generator's sequence is fixed by the C++ standard, and plain remainders keep the
        // layout the same with every library, which the standard distributions would not.
        std::mt19937 random(7);
        for (int k = 0; k < 120; ++k) {
            scattered.trail.push_back(TrailPoint{static_cast<std::uint16_t>(25 + random() % 170),
                                                 static_cast<std::uint8_t>(25 + random() % 150)});
        }
        layouts.push_back(scattered);
    }
    for (const Layout& layout : layouts) {
        ProgramFixture f;
        Game& g = f->game;
        // One less than the number of entries, so the length equals the last trail index.
        // BodyTrail must have room for the longest layout, 2000 entries.
        g.SnakeLength = static_cast<std::int16_t>(layout.trail.size() - 1);
        std::copy(layout.trail.begin(), layout.trail.end(), g.BodyTrail.begin());
        int touching = 0;
        for (int round = 0; round < 200; ++round) {
            PlacePill(*f);
            for (const TrailPoint& t : layout.trail) {
                // Two spans meet when each starts no later than the other ends. With PillX 100,
                // dots at x 99 to 105 meet its columns, while 98 and 106 do not. A touch needs
                // rows and columns to meet together.
                const bool columnsMeet = t.x + 1 >= g.PillX && t.x - 1 <= g.PillX + 4;
                const bool rowsMeet = t.y + 1 >= g.PillY && t.y - 1 <= g.PillY + 9;
                touching += columnsMeet && rowsMeet;
            }
        }
        EXPECT_EQ(touching, 0) << layout.name;
    }
}

}  // namespace
}  // namespace game
