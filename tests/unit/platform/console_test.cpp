// SPDX-License-Identifier: MIT
// console_test.cpp: the text screen, DOS-style wrapping, the stdout mirror and the text picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "headless_options.h"
#include "platform/fonts/builtin_fonts.h"
#include "platform/pc/terminal.h"
#include "platform/pc/text_screen.h"

namespace platform {
namespace {

// Follows console text to the places where it shows up: the grid of cells, the copy on stdout and
// the rendered picture. A write through the machine fills cells, wrapping after 80 columns and
// scrolling after 25 rows, and sends the same text to stdout, so several tests capture stdout and
// compare it with the cells. The colour sequences and the glyph renderer are driven directly,
// without a machine.
std::string RowText(const TextScreen& screen, int row) {
    std::string s;
    for (int c = 0; c < kTextColumns; ++c) {
        s += static_cast<char>(screen.cells[static_cast<std::size_t>(row * kTextColumns + c)].ch);
    }
    return s;
}

TEST(Console, EightiethCharacterEndsTheLineSoTheBannerLeavesOneEmptyLine) {
    const std::string banner(80, '=');
    ::testing::internal::CaptureStdout();
    {
        // The machine lives in an inner block, so it is gone before the capture is read and
        // anything it prints on its way out would be seen.
        HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
        machine.ConsoleWrite(banner, 15, 1);
        // The cursor moves on as soon as the 80th character is written, not when the next one
        // arrives. The new line that follows therefore starts from row 1 and leaves it empty.
        EXPECT_EQ(machine.Text().row, 1);
        EXPECT_EQ(machine.Text().column, 0);
        machine.ConsoleNewLine();
        machine.ConsoleWrite("Memory...", 14, 0);
        machine.ConsoleWrite("enough", 14, 0);
        machine.ConsoleNewLine();
        const TextScreen& text = machine.Text();
        EXPECT_EQ(RowText(text, 0), banner);
        EXPECT_EQ(RowText(text, 1), std::string(80, ' '));
        EXPECT_EQ(RowText(text, 2).substr(0, 15), "Memory...enough");
        EXPECT_EQ(text.cells[0].fg, 15);
        EXPECT_EQ(text.cells[0].bg, 1);
        EXPECT_EQ(text.cells[2 * 80].fg, 14);
    }
    // The first line break comes from the wrap, the second from ConsoleNewLine.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), banner + "\n\nMemory...enough\n");
}

TEST(Console, WrapsInsideOneWriteAndScrollsAtTheBottom) {
    ::testing::internal::CaptureStdout();
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    machine.ConsoleWrite(std::string(79, 'a') + "bc", 7, 0);  // 'b' is the 80th
    // The 'c' is on row 1, so 24 new lines lead to row 25, one past the last. The grid scrolls
    // once, which brings the 'c' to row 0, and stdout gets no extra line break for it.
    for (int i = 0; i < 24; ++i) machine.ConsoleNewLine();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(79, 'a') + "b\nc" + std::string(24, '\n'));
    // 26 lines went through 25 rows: the first one scrolled away.
    EXPECT_EQ(RowText(machine.Text(), 0), "c" + std::string(79, ' '));
    EXPECT_EQ(machine.Text().row, 24);
}

TEST(Console, MirrorsCodePage437AsUtf8) {
    ::testing::internal::CaptureStdout();
    HeadlessMachine machine(platform::PrepareMachine(testing::TestOptions()).value());
    // Codes below 32 have a picture in code page 437, so 1 comes out as a face and not as a
    // control character. The letter after \x82 must not be a hex digit, or it would become part of
    // the escape.
    machine.ConsoleWrite("\xC9\xCD\xBB \x01 \x82t\xE9", 7, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "╔═╗ ☺ étΘ");
}

TEST(Console, AnsiColoursOnlyOnATerminalAndResetAtLineEnd) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TerminalMirror terminal;
    OpenTerminalMirror(terminal, file);
    EXPECT_FALSE(terminal.ansi) << "a file is not a terminal";
    // Forced on after opening, because the output has to go to a file to be read back.
    terminal.ansi = true;               // as if it were
    MirrorText(terminal, "Hi", 15, 1);  // white on blue
    MirrorText(terminal, "!", 15, 1);   // same colours: no new sequence
    MirrorText(terminal, "x", 14, 0);   // yellow on black
    MirrorText(terminal, "y", 6, 4);    // brown on red
    MirrorNewLine(terminal);
    MirrorFinish(terminal);
    // C requires a repositioning call between writing a stream and reading it.
    std::rewind(file);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    // The text colours and the ANSI codes have red and blue swapped: blue 1 becomes 44 and red 4
    // becomes 41. Colours from 8 up use the 90s, so 14 is 93, while brown 6 is 33. The reset comes
    // before the line break.
    EXPECT_EQ(std::string(buffer, n), "\x1b[97;44mHi!\x1b[93;40mx\x1b[33;41my\x1b[0m\n");
}

TEST(TextScreen, RendersGlyphsThroughTheTextColourEntries) {
    TextScreen screen;
    ClearTextScreen(screen);
    PutTextChar(screen, 'A', 14, 1);
    PutTextChar(screen, 0xDB, 6, 0);  // full block, brown: DAC entry 20
    // Prefilled with a value that no check expects, so a pixel the renderer skipped would fail.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight,
                                  0xEE);
    RenderTextScreen(screen, platform::kBuiltinFont8x16.data(), out.data());
    int inked = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The font has 16 bytes per character, one per pixel row, with the leftmost pixel in
            // the top bit.
            const bool set = (platform::kBuiltinFont8x16['A' * 16 + y] & (0x80 >> x)) != 0;
            const std::uint8_t pixel = out[static_cast<std::size_t>(y * kTextPixelWidth + x)];
            EXPECT_EQ(pixel, set ? 62 : 1) << x << "," << y;
            inked += set;
            EXPECT_EQ(out[static_cast<std::size_t>(y * kTextPixelWidth + 8 + x)], 20);
        }
    }
    // A blank glyph would pass the loop above, as the same font bytes decide what is expected.
    EXPECT_GT(inked, 10) << "the font has an A";
    // An empty cell: light grey on black paper, so all black.
    EXPECT_EQ(out[static_cast<std::size_t>(399 * kTextPixelWidth + 639)], 0);
}

}  // namespace
}  // namespace platform
