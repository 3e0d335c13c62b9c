// SPDX-License-Identifier: MIT
// display_test.cpp: mode sets and their palettes, and snapshots read back through libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "headless_options.h"
#include "platform/fonts/builtin_fonts.h"
#include "platform/pc/default_palettes.h"
#include "support/indexed_png.h"
#include "support/run_fizzlark.h"

namespace platform {
namespace {

// Checks the palettes that come with each video mode, what a mode set resets, and the PNG
// snapshots. A snapshot is written to a temporary directory, read back and compared with the live
// machine: pixels as palette indices and colours as the 256 DAC entries, so a wrong pixel and a
// wrong colour show up separately. The DAC holds six bits per channel, and the comparison widens
// them to the eight bits of a PNG.
TEST(DefaultPalettes, TextModePutsTheSixteenColoursWhereTheAttributeControllerLooks) {
    const Dac dac = TextModePalette();
    // Levels run from 0 to 63: 42 is a normal channel, and the bright colours add 21 to all three.
    // Colour 6 is the exception, with green at 21 instead of 42, which makes it brown rather than
    // dark yellow.
    const struct {
        int colour;
        Rgb rgb;
    } cases[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 42}},    {2, {0, 42, 0}},    {3, {0, 42, 42}},
        {4, {42, 0, 0}},    {5, {42, 0, 42}},   {6, {42, 21, 0}},   {7, {42, 42, 42}},
        {8, {21, 21, 21}},  {9, {21, 21, 63}},  {10, {21, 63, 21}}, {11, {21, 63, 63}},
        {12, {63, 21, 21}}, {13, {63, 21, 63}}, {14, {63, 63, 21}}, {15, {63, 63, 63}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dac[kTextColourDac[static_cast<std::size_t>(c.colour)]], c.rgb)
            << "colour " << c.colour;
    }
    EXPECT_EQ(dac[20], (Rgb{42, 21, 0}));
    for (std::size_t i = 64; i < 256; ++i) EXPECT_EQ(dac[i], Rgb{}) << i;
}

TEST(DefaultPalettes, GraphicsModeHasColoursGreysHueRingsAndBlack) {
    const Dac dac = GraphicsModePalette();
    const Dac text = TextModePalette();
    // Here colour c sits directly at entry c, while text mode reaches it through the table: colour
    // 14 is entry 14 here and entry 62 there.
    for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(dac[c], text[kTextColourDac[c]]) << c;
    EXPECT_EQ(dac[16], Rgb{});
    EXPECT_EQ(dac[31], (Rgb{63, 63, 63}));
    // Starts at 17 because each grey is compared with the one before it.
    for (std::size_t i = 17; i < 32; ++i) {
        EXPECT_EQ(dac[i].r, dac[i].g);
        EXPECT_EQ(dac[i].g, dac[i].b);
        EXPECT_GT(dac[i].r, dac[i - 1].r) << "greys rise";
    }
    EXPECT_EQ(dac[32], (Rgb{0, 0, 63})) << "the first ring starts at bright blue";
    EXPECT_EQ(dac[40], (Rgb{63, 0, 0})) << "and reaches red after eight steps";
    for (std::size_t i = 248; i < 256; ++i) EXPECT_EQ(dac[i], Rgb{}) << i;
}

TEST(Display, ModeSetsClearTheScreenAndLoadTheModesPalette) {
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    EXPECT_EQ(machine.CurrentVideoMode(), VideoMode::Text) << "the program starts in text mode";
    machine.SetVideoMode(VideoMode::Graphics);
    machine.VideoMemory()[1234] = 77;
    machine.SetDac(3, Rgb{1, 2, 3});
    // Sets the mode that is already current: the screen and the palette must be reset all the
    // same.
    machine.SetVideoMode(VideoMode::Graphics);
    EXPECT_EQ(machine.VideoMemory()[1234], 0);
    EXPECT_EQ(machine.GetDac(3), GraphicsModePalette()[3]);
    machine.ConsoleWrite("x", 7, 0);
    machine.SetVideoMode(VideoMode::Text);
    EXPECT_EQ(machine.Text().cells[0].ch, ' ');
    EXPECT_EQ(machine.Text().column, 0);
    EXPECT_EQ(machine.DacColours(), TextModePalette());
}

TEST(Display, DacKeepsSixBits) {
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    // The upper bits are cut off, not clamped: 69 becomes 5, where a clamp would give 63.
    machine.SetDac(9, Rgb{64 + 5, 63, 255});
    EXPECT_EQ(machine.GetDac(9), (Rgb{5, 63, 63}));
}

#if FIZZ_WITH_PNG  // a build without libpng has no snapshot writer
class Snapshot : public ::testing::Test {
protected:
    fizztest::TempDir dir;
    HeadlessMachine machine{platform::PrepareMachine(testing::TestOptions()).value()};

    fizztest::IndexedPng Snap() {
        const platform::Result<void> written = machine.WriteSnapshot(dir.File("s.png"));
        // An ASSERT is not possible in a function that returns a value. After a failed write the
        // callers stop at their own check of png.ok.
        EXPECT_TRUE(written) << written.error().message;
        return fizztest::ReadIndexedPng(dir.File("s.png"));
    }
    void ExpectWholeDac(const fizztest::IndexedPng& png) {
        // The size has to be right before the loop indexes the palette. A failure here leaves only
        // this helper, not the calling test.
        ASSERT_EQ(png.palette.size(), 256u);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = machine.DacColours()[i];
            const std::array<std::uint8_t, 3> want = {fizztest::Dac8(c.r), fizztest::Dac8(c.g),
                                                      fizztest::Dac8(c.b)};
            EXPECT_EQ(png.palette[i], want) << "entry " << i;
        }
    }
};

TEST_F(Snapshot, GraphicsModeHoldsVideoMemoryAndTheWholeDac) {
    machine.SetVideoMode(VideoMode::Graphics);
    std::uint8_t* vram = machine.VideoMemory();
    // Without the i / 320 term the rows would repeat every four, since 4 * 320 * 7 is a multiple
    // of 256. With it all 200 rows differ, so a displaced row is noticed.
    for (std::size_t i = 0; i < kScreenBytes; ++i)
        vram[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    // Red repeats every 64 entries, but blue tells the four blocks apart: entries 0 and 64 have
    // blue 0 and 16. Every entry is thus unique.
    for (int i = 0; i < 256; ++i) {
        machine.SetDac(static_cast<std::uint8_t>(i), Rgb{static_cast<std::uint8_t>(i & 63),
                                                         static_cast<std::uint8_t>(63 - (i & 63)),
                                                         static_cast<std::uint8_t>(i >> 2)});
    }
    const fizztest::IndexedPng png = Snap();
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(std::equal(png.indices.begin(), png.indices.end(), vram, vram + kScreenBytes));
    ExpectWholeDac(png);
    // Checks fixed numbers as well, because ExpectWholeDac relies on the helper Dac8 for its
    // expected values.
    EXPECT_EQ(png.palette[63][0], 255) << "63 scales to 255";
    EXPECT_EQ(png.palette[32][0], 130) << "32 scales to (32 << 2) | (32 >> 4)";
}

TEST_F(Snapshot, TextModeHoldsTheRenderedTextScreen) {
    ::testing::internal::CaptureStdout();
    machine.ConsoleWrite("\xDB", 14, 1);
    ::testing::internal::GetCapturedStdout();
    const fizztest::IndexedPng png = Snap();
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 400);
    // The full block fills the first cell, 8 by 16 pixels, so (3, 8) lies inside it and (8, 0) is
    // the first pixel of the empty cell beside it.
    EXPECT_EQ(png.At(3, 8), 62) << "yellow shows through entry 62";
    EXPECT_EQ(png.At(8, 0), 0);
    ExpectWholeDac(png);
    // Yellow is 63, 63, 21 in the DAC, and 21 widens to (21 << 2) | (21 >> 4) = 85.
    EXPECT_EQ(png.palette[62], (std::array<std::uint8_t, 3>{255, 255, 85}));
}

TEST_F(Snapshot, UnwritablePlaceIsAnErrorNotACrash) {
    // The parent directories do not exist, and the writer is expected to report that rather than
    // create them.
    const platform::Result<void> written = machine.WriteSnapshot(dir.File("no/such/dir.png"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
    EXPECT_NE(written.error().message.find("no/such/dir.png"), std::string::npos)
        << written.error().message;
}
#endif

}  // namespace
}  // namespace platform
