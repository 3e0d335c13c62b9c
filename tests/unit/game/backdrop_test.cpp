// SPDX-License-Identifier: MIT
// Base palette, ShadeRect's 8-bit arithmetic, the pattern amounts and the finished backdrop.
#include <gtest/gtest.h>

#include "fixture.h"
#include "game/backdrop.h"

namespace game {
namespace {

using testing::ProgramFixture;

// Checks the backdrop from its parts to the finished picture: ShadeRect's arithmetic and bounds,
// sample pattern amounts, sample palette entries, then what DrawBackdrop leaves on WorkScreen.
// Screens are 320 x 200 bytes, so a pixel is found at y * 320 + x. The tests share no state, as a
// new ProgramFixture is built wherever a screen or palette is needed.
TEST(ShadeRect, AddsOnEightBitsThenCapsAt63) {
    struct Case {
        std::uint8_t pixel;
        std::int16_t amount;
        std::uint8_t expect;
    };
    // The sum wraps at 256 before the cap: 0 - 1 is 255 and becomes 63, while 250 + 10 wraps to 4
    // and stays. The cap applies even when the amount is 0, so 64 becomes 63.
    const Case cases[] = {
        {10, 48, 58}, {20, 48, 63}, {5, -1, 4},  {0, -1, 63},  {1, -2, 63},
        {0, 0, 0},    {63, 0, 63},  {64, 0, 63}, {200, 0, 63}, {250, 10, 4},
    };
    for (const Case& c : cases) {
        ProgramFixture f;
        f->WorkScreen[321] = c.pixel;
        ShadeRect(*f, 1, 1, 1, 1, c.amount);
        EXPECT_EQ(f->WorkScreen[321], c.expect) << int(c.pixel) << " + " << c.amount;
    }
}

TEST(ShadeRect, InclusiveRectangleAndEmptyWhenReversed) {
    ProgramFixture f;
    ShadeRect(*f, 2, 3, 4, 5, 7);
    int touched = 0;
    for (int i = 0; i < 64000; ++i) touched += f->WorkScreen[i] == 7;
    // Columns 2 to 4 by rows 3 to 5, both ends included, make 9 pixels.
    EXPECT_EQ(touched, 9);
    EXPECT_EQ(f->WorkScreen[3 * 320 + 2], 7);
    EXPECT_EQ(f->WorkScreen[5 * 320 + 4], 7);
    // Left beyond right here, top beyond bottom in the next call; neither may touch a pixel.
    ShadeRect(*f, 5, 5, 4, 9, 1);
    ShadeRect(*f, 5, 9, 5, 8, 1);
    touched = 0;
    for (int i = 0; i < 64000; ++i) touched += f->WorkScreen[i] != 0;
    EXPECT_EQ(touched, 9);
}

TEST(Backdrop, PatternAmounts) {
    struct Case {
        int i, j, amount;
    };
    for (const Case& c : {Case{2, 10, 1}, Case{80, 10, 2}, Case{100, 90, -1}, Case{47, 31, -2}})
        EXPECT_EQ(PatternAmount(c.i, c.j), c.amount) << c.i << "," << c.j;
}

TEST(Backdrop, BasePaletteEntries) {
    ProgramFixture f;
    SetBasePalette(*f.machine);
    struct Case {
        int index;
        platform::Rgb rgb;
    };
    // Samples sit at the seams. Blue is twice the index up to 31, then stays at 63 while red and
    // green rise (8 at 40). Green reaches 24 at 70, 63 at 80 and is back to 23 at 90.
    const Case cases[] = {
        {0, {0, 0, 0}},      {20, {0, 0, 40}},    {31, {0, 0, 62}},  {32, {0, 0, 63}},
        {40, {8, 8, 63}},    {63, {31, 31, 63}},  {64, {63, 0, 0}},  {70, {63, 24, 0}},
        {80, {63, 63, 0}},   {90, {63, 23, 0}},   {96, {63, 0, 0}},  {127, {63, 3, 0}},
        {128, {31, 31, 31}}, {131, {43, 43, 43}}, {136, {31, 0, 0}}, {143, {59, 0, 0}},
        {255, {63, 31, 31}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.machine->GetDac(static_cast<std::uint8_t>(c.index)), c.rgb) << c.index;
}

TEST(Backdrop, LeavesOnlyGroundAndWallColoursWithWallBorder) {
    ProgramFixture f;
    video::ClearScreen(*f.machine, f->WorkScreen, 0);
    DrawBackdrop(*f);
    const std::uint8_t* s = f->WorkScreen;
    int maxColour = 0;
    for (int i = 0; i < 64000; ++i) maxColour = std::max<int>(maxColour, s[i]);
    // Shading must not carry a pixel past 63, since the entries from 64 up hold other colours.
    EXPECT_LE(maxColour, 63);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(s[x], 48) << "top row, x " << x;
        // The shadow's glyphs may reach the bottom row under the title; elsewhere it is 48.
        if (x < 110 || x > 229) {
            EXPECT_EQ(s[199 * 320 + x], 48) << "bottom row, x " << x;
        }
    }
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(s[y * 320], 48) << "left column, y " << y;
        EXPECT_EQ(s[y * 320 + 319], 48) << "right column, y " << y;
    }
    // The band rows just inside the frame are wall; the middle of the field is ground.
    for (int x = 0; x < 320; ++x) EXPECT_GE(s[10 * 320 + x], 32) << x;
    int ground = 0;
    for (int y = 30; y < 170; ++y)
        for (int x = 20; x < 300; ++x) ground += s[y * 320 + x] < 32;
    // At least nine tenths of the 39,200 pixels sampled must be below 32, which leaves room for up
    // to 3,919 others.
    EXPECT_GT(ground, 140 * 280 * 9 / 10);
}

}  // namespace
}  // namespace game
