// SPDX-License-Identifier: MIT
// unit/text/draw_test.cpp: the colour table, glyph drawing with attributes, the cursor and the screen's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/builtin_fonts.h"
#include "platform/headless/headless_machine.h"
#include "text/text.h"

namespace {

// Each call creates a new machine, and value() throws if creation failed. Callers use it as a
// temporary, so it is gone once the InitText statement ends.
std::unique_ptr<platform::Machine> Machine() {
    platform::Options options;
    options.headless = true;
    return platform::CreateHeadlessMachine(options).value();
}

// Lies outside the row colours 100 to 115 that the fixture sets, so any drawn pixel can be told
// from an untouched one.
constexpr std::uint8_t kBackground = 0xEE;
constexpr std::size_t kGuard = 4096;  // bytes after the screen that must stay untouched

// A screen with a guard area behind it, and hand-made fonts whose glyphs a test picks.
class Draw : public ::testing::Test {
protected:
    Draw() : buffer_(video::kScreenBytes + kGuard, kBackground) {
        // Must come first: InitText points the state at the machine's fonts, and the lines below
        // replace those with the test's own. Both 8x8 pointers share one array, so Glyph8 serves
        // styles 1 and 3 alike.
        text::InitText(*Machine(), t);
        t.Rom8x8 = font8.data();
        t.Second8x8 = font8.data();
        t.Rom8x16 = font16.data();
        t.FontData = font16.data();
        // Entry i holds 100 + i, so a pixel's value tells which colour entry drew it.
        for (int i = 0; i < 16; ++i) t.TextRowColours[i] = static_cast<std::uint8_t>(100 + i);
    }

    video::Screen screen() { return buffer_.data(); }
    std::uint8_t At(int x, int y) const { return buffer_[y * 320 + x]; }
    bool GuardIntact() const {
        return std::all_of(buffer_.begin() + video::kScreenBytes, buffer_.end(),
                           [](std::uint8_t b) { return b == kBackground; });
    }
    // Counts over the guard area too, and a pixel drawn twice counts once. An exact total
    // therefore also rules out stray pixels anywhere in the buffer.
    int Written() const {
        return static_cast<int>(std::count_if(buffer_.begin(), buffer_.end(),
                                              [](std::uint8_t b) { return b != kBackground; }));
    }
    void Glyph8(std::uint8_t c, std::array<std::uint8_t, 8> rows) {
        std::copy(rows.begin(), rows.end(), font8.begin() + c * 8);
    }
    void Glyph16(std::uint8_t c, std::uint8_t everyRow) {
        std::fill_n(font16.begin() + c * 16, 16, everyRow);
    }

    text::TextState t;
    // Zeroed, so a glyph the test has not set is blank.
    std::array<std::uint8_t, 256 * 8> font8{};
    std::array<std::uint8_t, 256 * 16> font16{};

private:
    std::vector<std::uint8_t> buffer_;
};

struct GradientCase {
    std::uint8_t from, to;
    std::array<std::uint8_t, 16> expect;
};

TEST(TextGradient, StepsInSixteenthsRoundingHalvesToEven) {
    const GradientCase cases[] = {
        {31, 63, {31, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61}},
        {63, 31, {63, 61, 59, 57, 55, 53, 51, 49, 47, 45, 43, 41, 39, 37, 35, 33}},
        {10, 18, {10, 10, 11, 12, 12, 12, 13, 14, 14, 14, 15, 16, 16, 16, 17, 18}},
        {0, 255, {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239}},
        {255, 0, {255, 239, 223, 207, 191, 175, 159, 143, 128, 112, 96, 80, 64, 48, 32, 16}},
        {7, 7, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        text::TextState t;
        text::SetTextGradient(t, c.from, c.to);
        EXPECT_EQ(t.TextRowColours, c.expect) << int(c.from) << ".." << int(c.to);
    }
}

TEST(TextState, InitTextResetsCursorAndAttributesButNotTheColours) {
    text::TextState t;
    text::SetTextColour(t, 42);
    text::SetTextPos(t, 9, 9);
    // All four are made non-zero first, otherwise the reset below could not be seen.
    for (std::uint8_t i = 0; i < 4; ++i) text::SetTextAttribute(t, i, 1);
    text::InitText(*Machine(), t);
    EXPECT_EQ(t.CursorX, 0);
    EXPECT_EQ(t.CursorY, 0);
    EXPECT_EQ(t.Attributes, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(t.TextRowColours[0], 42);
    EXPECT_EQ(t.TextRowColours[15], 42);
    EXPECT_EQ(t.Rom8x16, platform::kBuiltinFont8x16.data()) << "the machine's ROM fonts";
    EXPECT_EQ(t.Rom8x8, platform::kBuiltinFont8x8.data());
    EXPECT_NE(t.Second8x8, nullptr);
    EXPECT_EQ(t.rows.RowOffset[199], 199 * 320);
}

TEST_F(Draw, GlyphBitsBecomeRowColouredPixelsAndClearBitsShowTheBackground) {
    // Byte r of glyph 'A' is r, so every row has its own pattern.
    for (int r = 0; r < 16; ++r) font16['A' * 16 + r] = static_cast<std::uint8_t>(r * 17);
    text::DrawChar(t, 10, 20, 'A', 2, screen());
    for (int r = 0; r < 16; ++r) {
        for (int i = 0; i < 8; ++i) {
            // The top bit is the leftmost pixel. Row 5 holds 5 * 17 = 0x55, so columns 1, 3, 5 and
            // 7 are lit in colour 105.
            const bool set = (r * 17) & (0x80 >> i);
            EXPECT_EQ(At(10 + i, 20 + r), set ? 100 + r : kBackground)
                << "row " << r << " col " << i;
        }
    }
}

TEST_F(Draw, EightRowStylesTakeTheEvenColourEntries) {
    Glyph8('x', {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    for (const std::uint8_t style : {std::uint8_t{1}, std::uint8_t{3}}) {
        text::DrawChar(t, 0, 50, 'x', style, screen());
        // Eight rows span the sixteen entries in steps of two: row 3 takes entry 6, colour 106.
        for (int r = 0; r < 8; ++r) EXPECT_EQ(At(0, 50 + r), 100 + 2 * r) << int(style);
    }
}

TEST_F(Draw, SlantShiftsUpperRowsRight) {
    Glyph16('|', 0x80);
    Glyph8('|', {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    text::SetTextAttribute(t, 0, 5);  // any value but 0 slants
    text::DrawChar(t, 40, 10, '|', 2, screen());
    text::DrawChar(t, 40, 100, '|', 1, screen());
    // The shift is (15 - r) / 2 in whole pixels, so rows move in pairs: 7 for rows 0 and 1, down
    // to 0 for rows 14 and 15.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(At(40 + (15 - r) / 2, 10 + r), 100 + r) << r;
    EXPECT_EQ(At(47, 10), 100);  // rows 0 and 1: 7 pixels right
    EXPECT_EQ(At(47, 11), 101);
    EXPECT_EQ(At(40, 24), 114);  // rows 14 and 15 stay
    EXPECT_EQ(At(40, 25), 115);
    const int shift8[8] = {3, 3, 2, 2, 1, 1, 0, 0};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(At(40 + shift8[r], 100 + r), 100 + 2 * r) << r;
    // One pixel for each row of both glyphs: slanting moves pixels and leaves no copy behind.
    EXPECT_EQ(Written(), 16 + 8);
}

TEST_F(Draw, BoldDoublesEachPixelToTheRightOnlyWhenTheFlagIsOne) {
    Glyph16('b', 0x81);
    text::SetTextAttribute(t, 1, 1);
    text::DrawChar(t, 0, 0, 'b', 2, screen());
    for (int x = 0; x < 10; ++x) {
        // 0x81 lights columns 0 and 7. Bold adds 1 and 8, and column 8 is already outside the
        // cell.
        const bool set = x == 0 || x == 1 || x == 7 || x == 8;
        EXPECT_EQ(At(x, 3), set ? 103 : kBackground) << x;
    }
    text::SetTextAttribute(t, 1, 2);  // only exactly 1 is bold
    text::DrawChar(t, 0, 100, 'b', 2, screen());
    EXPECT_EQ(At(1, 103), kBackground);
    EXPECT_EQ(At(8, 103), kBackground);
}

TEST_F(Draw, LinesUseTheirOwnEntriesAndLieOverTheGlyph) {
    Glyph8('#', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    text::SetTextAttribute(t, 1, 1);
    text::SetTextAttribute(t, 2, 1);
    text::SetTextAttribute(t, 3, 1);
    text::DrawChar(t, 0, 0, '#', 1, screen());
    // Style 1: glyph row 7 is entry 14 and row 4 entry 8; the lines take entries 7 and 4.
    for (int x = 0; x < 8; ++x) {
        // The glyph alone would give 114 here, so 107 shows that the line was drawn after it.
        EXPECT_EQ(At(x, 7), 107) << x;
        EXPECT_EQ(At(x, 4), 104) << x;
        EXPECT_EQ(At(x, 6), 112) << x;
    }
    EXPECT_EQ(At(8, 7), 114);  // the bold pixel past the cell keeps the glyph colour
    EXPECT_EQ(At(8, 4), 108);
}

TEST_F(Draw, LinesAreNeitherSlantedNorThickened) {
    text::SetTextAttribute(t, 0, 1);
    text::SetTextAttribute(t, 1, 1);
    text::SetTextAttribute(t, 2, 1);
    text::SetTextAttribute(t, 3, 1);
    text::DrawChar(t, 16, 30, ' ', 2, screen());  // an empty glyph: only the lines
    for (int x = 0; x < 24; ++x) {
        const bool inCell = x >= 16 && x < 24;
        // The lines are on cell rows 15 and 7, here 45 and 37. Slant would have moved row 7 by
        // four pixels.
        EXPECT_EQ(At(x, 45), inCell ? 115 : kBackground) << x;
        EXPECT_EQ(At(x, 37), inCell ? 107 : kBackground) << x;
    }
    // Two lines of eight pixels. This also covers column 24, where bold would have spilled and
    // which the loop does not reach.
    EXPECT_EQ(Written(), 16);
}

TEST_F(Draw, DrawTextPlacesCellsEightApartAndMovesDownByTheStyle) {
    Glyph16('o', 0xFF);
    text::SetTextPos(t, 5, 183);
    text::DrawText(t, "oo", 2, screen());
    EXPECT_EQ(t.CursorX, 5);
    // 183 plus the 16 rows of the style; the last row drawn is 198.
    EXPECT_EQ(t.CursorY, 199);
    EXPECT_EQ(At(4, 183), kBackground);
    EXPECT_EQ(At(5, 183), 100);
    EXPECT_EQ(At(20, 198), 115);
    EXPECT_EQ(At(21, 198), kBackground);
    EXPECT_EQ(Written(), 16 * 16);

    // Indexed by style: 1 and 3 are eight rows high, 2 and 4 sixteen, and 0, 5 and 6 leave the
    // cursor alone. The 8x8 'o' is blank here, yet the cursor still moves.
    const std::uint8_t advance[] = {0, 8, 16, 8, 16, 0, 0};
    for (std::uint8_t style = 0; style <= 6; ++style) {
        text::SetTextPos(t, 0, 0);
        text::DrawText(t, "o", style, screen());
        EXPECT_EQ(t.CursorY, advance[style]) << int(style);
    }
}

TEST_F(Draw, ConsecutiveLinesStackUnderEachOther) {
    Glyph16('-', 0x80);
    text::SetTextPos(t, 1, 2);
    text::DrawText(t, "-", 4, screen());
    text::DrawText(t, "-", 4, screen());
    EXPECT_EQ(At(1, 2), 100);
    EXPECT_EQ(At(1, 18), 100);
    // The first line fills rows 2 to 17 and the second 18 to 33, with no gap between them.
    EXPECT_EQ(At(1, 33), 115);
    EXPECT_EQ(t.CursorX, 1);
    EXPECT_EQ(t.CursorY, 34);
}

TEST_F(Draw, NothingHappensForEmptyTextOrUnknownStyles) {
    Glyph16('o', 0xFF);
    Glyph8('o', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // With a line attribute on and 'o' solid in both fonts, anything drawn for these styles would
    // leave pixels.
    text::SetTextAttribute(t, 2, 1);
    text::SetTextPos(t, 30, 40);
    text::DrawText(t, "", 2, screen());
    for (const std::uint8_t style : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{255}})
        text::DrawText(t, "oo", style, screen());
    EXPECT_EQ(Written(), 0);
    EXPECT_EQ(t.CursorX, 30);
    EXPECT_EQ(t.CursorY, 40);
}

TEST_F(Draw, FontFileStyleWithoutAFontDrawsNothing) {
    t.FontData = nullptr;
    // The missing font must suppress the whole cell, including the line that needs no glyph data.
    text::SetTextAttribute(t, 2, 1);
    text::DrawChar(t, 0, 0, 'o', 4, screen());
    EXPECT_EQ(Written(), 0);
}

TEST_F(Draw, RowsPastTheBottomAreDropped) {
    Glyph16('o', 0xFF);
    text::SetTextAttribute(t, 2, 1);  // the underline row is off the screen too
    text::DrawChar(t, 100, 190, 'o', 2, screen());
    EXPECT_EQ(At(100, 199), 109);
    // Rows 190 to 199 are drawn, ten of the sixteen, each eight pixels wide.
    EXPECT_EQ(Written(), 10 * 8);
    EXPECT_TRUE(GuardIntact());
}

TEST_F(Draw, ACellPastColumn319CarriesIntoTheNextRow) {
    Glyph16('o', 0xFF);
    text::DrawChar(t, 316, 50, 'o', 2, screen());
    for (int x = 316; x < 320; ++x) EXPECT_EQ(At(x, 50), 100) << x;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 51), 100) << x;
    EXPECT_EQ(At(4, 51), kBackground);
    EXPECT_EQ(At(3, 52), 101);  // glyph row 1 carries into row 52
    // Nothing overlaps: row 51 holds glyph row 0 in columns 0 to 3 and glyph row 1 from column
    // 316.
    EXPECT_EQ(Written(), 16 * 8);
}

TEST_F(Draw, NothingLandsPastTheScreensLastByte) {
    Glyph16('o', 0xFF);
    for (int a = 0; a < 4; ++a) text::SetTextAttribute(t, static_cast<std::uint8_t>(a), 1);
    // Glyph row 15 falls on row 199, so its pixels past column 319 would carry straight into the
    // guard area.
    text::DrawChar(t, 316, 184, 'o', 2, screen());
    EXPECT_EQ(At(319, 199), 115);
    EXPECT_TRUE(GuardIntact());
    text::SetTextPos(t, 65500, 190);  // cells far right carry over many rows, x wraps at 16 bits
    // The first five cells lie over 200 rows further on. The sixth would be at 65540, which wraps
    // to 4, so the rest of the text returns near the bottom of the screen.
    text::DrawText(t, std::string(255, 'o'), 2, screen());
    EXPECT_TRUE(GuardIntact());
}

}  // namespace
