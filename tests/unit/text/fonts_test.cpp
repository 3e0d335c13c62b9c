// SPDX-License-Identifier: MIT
// unit/text/fonts_test.cpp: the built-in fonts and data/fizzlark.003 have a fitting glyph for every code.
#include <gtest/gtest.h>

#include "support/build_features.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts/builtin_fonts.h"

namespace {

// A font is 256 glyphs in code order, one byte for each row of eight pixels and height rows to a
// glyph. The bytes are borrowed, from the built-in tables or from the fixture's file_.
struct Font {
    std::string name;
    const std::uint8_t* bytes;
    unsigned height;
};

std::vector<std::uint8_t> ReadFontFile() {
    // If the file cannot be opened the result is empty, which the size checks in the tests catch.
    std::ifstream in(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.003", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for each test, so the file is read anew each time. The pointer
// that Fonts() takes from file_ holds only while the fixture lives and file_ is not changed.
class EveryFont : public ::testing::Test {
protected:
    EveryFont() : file_(ReadFontFile()) {}
    std::vector<Font> Fonts() const {
        return {{"built-in 8x16", platform::kBuiltinFont8x16.data(), 16},
                {"built-in 8x8", platform::kBuiltinFont8x8.data(), 8},
                {"fizzlark.003", file_.data(), 16}};
    }
    std::vector<std::uint8_t> file_;
};

// There is no bounds check: c must be below 256 and the font complete.
const std::uint8_t* Glyph(const Font& f, unsigned c) { return f.bytes + c * f.height; }
unsigned Ink(const Font& f, unsigned c) {
    unsigned n = 0;
    for (unsigned r = 0; r < f.height; ++r)
        n += static_cast<unsigned>(std::popcount(Glyph(f, c)[r]));
    return n;
}
// Runs of rows that reach both sides of the cell: one for a single line across, two for double.
int LinesAcross(const Font& f, unsigned c) {
    // Only the outermost pixels of a row are looked at. Rows 00 FF FF 00 FF make two runs: a line
    // two rows thick counts once, and the empty row ends it.
    int runs = 0;
    bool inRun = false;
    for (unsigned r = 0; r < f.height; ++r) {
        const std::uint8_t row = Glyph(f, c)[r];
        const bool across = (row & 0x80) && (row & 0x01);
        if (across && !inRun) ++runs;
        inRun = across;
    }
    return runs;
}

TEST_F(EveryFont, FontFileIsExactlyOneFontAndNotTheBuiltInOne) {
    // 256 glyphs of 16 rows are 4096 bytes. This has to stop the test on failure, as the
    // comparison reads as many built-in bytes as the file has.
    ASSERT_EQ(file_.size(), 4096u);
    EXPECT_FALSE(std::equal(file_.begin(), file_.end(), platform::kBuiltinFont8x16.begin()));
}

TEST_F(EveryFont, OnlyTheSpaceLikeCodesAreEmpty) {
    // Glyph reads up to byte 255 * 16 + 15 = 4095, so a shorter file must end the test here.
    ASSERT_EQ(file_.size(), 4096u);
    for (const Font& f : Fonts()) {
        for (unsigned c = 0; c < 256; ++c) {
            const bool spaceLike = c == 0 || c == 32 || c == 255;
            // The check works both ways: a letter without ink fails, and so does a space with
            // some.
            EXPECT_EQ(Ink(f, c) == 0, spaceLike) << f.name << " code " << c;
        }
    }
}

// The graphic codes are where a wrong source table shows: lines must meet the cell's edges,
// double lines must be two lines, shades must darken and blocks must fill.
TEST_F(EveryFont, BlockAndLineCodesFillTheCellAsThePcDrawsThem) {
    ASSERT_EQ(file_.size(), 4096u);
    for (const Font& f : Fonts()) {
        const unsigned last = f.height - 1;
        const std::uint8_t* full = Glyph(f, 0xDB);  // full block
        EXPECT_TRUE(std::all_of(full, full + f.height, [](std::uint8_t b) { return b == 0xFF; }))
            << f.name;
        const std::uint8_t* lower = Glyph(f, 0xDC);
        // Only the outer rows are checked, so the same test fits cells of 8 and of 16 rows.
        EXPECT_EQ(lower[0], 0) << f.name;
        EXPECT_EQ(lower[last], 0xFF) << f.name;
        EXPECT_LT(Ink(f, 0xB0), Ink(f, 0xB1)) << f.name;  // light, medium, dark shade
        EXPECT_LT(Ink(f, 0xB1), Ink(f, 0xB2)) << f.name;

        const std::uint8_t* vertical = Glyph(f, 0xB3);
        EXPECT_NE(vertical[0], 0) << f.name;
        // Equal top and bottom rows let the line run on unbroken through cells set one above the
        // other.
        EXPECT_EQ(vertical[0], vertical[last]) << f.name;
        EXPECT_EQ(LinesAcross(f, 0xC4), 1) << f.name << ": single line";
        EXPECT_EQ(LinesAcross(f, 0xCD), 2) << f.name << ": double line";
        const std::uint8_t* doubleVertical = Glyph(f, 0xBA);
        EXPECT_EQ(
            std::popcount(doubleVertical[0]) >= 2 && doubleVertical[0] == doubleVertical[last],
            true)
            << f.name << ": double vertical";
        const std::uint8_t* cross = Glyph(f, 0xC5);
        EXPECT_NE(cross[0], 0) << f.name;
        EXPECT_NE(cross[last], 0) << f.name;
        // The upright stroke reaches top and bottom, yet only the one bar may touch both sides.
        EXPECT_EQ(LinesAcross(f, 0xC5), 1) << f.name;
    }
}

TEST(FontTool, CommittedFontsMatchWhatTheToolMakes) {
    FIZZ_SKIP_ON_WINDOWS("the font tool is a Python script of the Linux build");
    // The fonts the tool converts, from Debian's packages (in scripts/install-deps.sh's test set).
    const char* sources[][2] = {
        {"/usr/share/unifont/unifont.hex", "unifont"},
        {"/usr/include/SDL2/SDL2_gfxPrimitives_font.h", "libsdl2-gfx-dev"},
        {"/usr/share/consolefonts/FullGreek-TerminusBold16.psf.gz", "console-setup-linux"}};
    for (const auto& [path, package] : sources) {
        // Without its source fonts the tool has nothing to compare with, so the test is skipped
        // and does not fail.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is not installed (package " << package << ")";
    }
    const std::string command =
        std::string("python3 ") + FIZZ_SOURCE_DIR + "/tools/make_fonts.py --check";
    // Zero means that the shell ran the command and the script ended with success; a missing
    // python3 fails here too.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
