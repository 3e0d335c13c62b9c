// SPDX-License-Identifier: MIT
// window/window_probe_test.cpp: the real window under Xvfb, driven by real X key events.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/icon_art.h"
#include "support/indexed_png.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

// The probe's picture and palette (tools/window_probe.cpp).
std::uint8_t PatternIndex(int x, int y) { return static_cast<std::uint8_t>(x + 7 * y); }
platform::Rgb PatternColour(int i) {
    return {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
            static_cast<std::uint8_t>(i * 5 % 64)};
}

// The probe's palette after Space.
platform::Rgb ComplementColour(int i) {
    const platform::Rgb c = PatternColour(i);
    return {static_cast<std::uint8_t>(63 - c.r), static_cast<std::uint8_t>(63 - c.g),
            static_cast<std::uint8_t>(63 - c.b)};
}

std::array<std::uint8_t, 3> Scaled(platform::Rgb c) {
    return {fizztest::Dac8(c.r), fizztest::Dac8(c.g), fizztest::Dac8(c.b)};
}

// Pixels of the window that differ from the pattern through the DAC (complemented or not).
int WrongPixels(const windowtest::RgbImage& shot, bool complement) {
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int index = PatternIndex(x, y);
            const auto want = Scaled(complement ? ComplementColour(index) : PatternColour(index));
            const auto at = shot.rgb.begin() + (y * 320 + x) * 3;
            wrong += !std::equal(want.begin(), want.end(), at);
        }
    }
    return wrong;
}

// The "byte XX" lines of the probe's output, in order.
std::vector<std::string> Bytes(const std::string& output) {
    std::vector<std::string> bytes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("byte ", 0) == 0) bytes.push_back(line.substr(5));
    }
    return bytes;
}

class WindowProbe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "timeout"})) {
            GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick's convert";
        }
        server_ = std::make_unique<windowtest::XServer>();
        ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
    }

    std::string Shell(const std::string& command) {
        int status = 0;
        std::string out = server_->Shell(command, status);
        EXPECT_EQ(status, 0) << command;
        return out;
    }

    // The window once it shows the pattern (complemented or not), or the last try.
    windowtest::RgbImage Screenshot(const std::string& window, bool complement) {
        windowtest::RgbImage image = windowtest::ScreenshotWhen(
            *server_, window,
            [&](const windowtest::RgbImage& shot) {
                return shot.width == 320 && shot.height == 200 &&
                       WrongPixels(shot, complement) == 0;
            },
            30);
        EXPECT_GT(image.width, 0) << "no screenshot of " << window;
        return image;
    }

    std::unique_ptr<windowtest::XServer> server_;
};

TEST_F(WindowProbe, ShowsVideoMemoryThroughTheDacAndDeliversSetOneBytes) {
    fizztest::TempDir dir;
    const std::string out = dir.File("probe.out");
    const std::string tool = std::string(FIZZ_TOOLS_DIR) + "/window_probe";
    windowtest::Child probe(*server_,
                            {tool, "--scale=1", "--no-aspect", "--game-dir=" + dir.Path()},
                            dir.Path(), out, dir.File("probe.err"));
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(windowtest::WaitForText(out, "ready\n", 20))
        << fizztest::ReadFileBytes(dir.File("probe.err"));

    const std::string window = windowtest::WaitForWindow(*server_, 60);
    ASSERT_FALSE(window.empty());

    // The window carries the game's icon, as the icon tool draws it.
    {
        std::istringstream icon(
            Shell("xprop -id " + window + " 32c _NET_WM_ICON | tr -d ',' | cut -d= -f2"));
        unsigned long width = 0, height = 0;
        icon >> width >> height;
        ASSERT_EQ(width, 64u);
        ASSERT_EQ(height, 64u);
        const std::vector<std::uint8_t> art = platform::DrawIcon(64);
        int wrong = 0;
        for (std::size_t i = 0; i < 64 * 64; ++i) {
            unsigned long argb = 0;
            icon >> argb;
            const std::uint8_t* p = &art[i * 4];
            const unsigned long want = static_cast<unsigned long>(p[3]) << 24 |
                                       static_cast<unsigned long>(p[0]) << 16 |
                                       static_cast<unsigned long>(p[1]) << 8 | p[2];
            wrong += argb != want;
        }
        EXPECT_EQ(wrong, 0);
    }
    Shell("xdotool windowfocus --sync " + window);

    // Square pixels at scale 1: the window is VideoMemory, pixel for pixel.
    const windowtest::RgbImage shot = Screenshot(window, false);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    EXPECT_EQ(WrongPixels(shot, false), 0);

    // A held key reads 1 in the table until it comes up; the gray arrow lands on its base code.
    Shell("xdotool keydown Up");
    EXPECT_TRUE(windowtest::WaitForText(out, "down 72\n", 10));
    Shell("xdotool keydown a");
    EXPECT_TRUE(windowtest::WaitForText(out, "down 30\n", 10));
    Shell("xdotool keyup a keyup Up");
    EXPECT_TRUE(windowtest::WaitForText(out, "up 72\n", 10));

    // A DAC change alone (no video-memory write) reaches the window.
    Shell("xdotool key space");
    ASSERT_TRUE(windowtest::WaitForText(out, "down 57\n", 10));
    EXPECT_EQ(WrongPixels(Screenshot(window, true), true), 0);

    // F11 and F12 stay with the window; F12 leaves the picture as a PNG.
    Shell("xdotool key F12 Left KP_Enter Escape");
    EXPECT_EQ(probe.Wait(20), 0) << fizztest::ReadFileBytes(dir.File("probe.err"));
    const std::vector<std::string> expected = {"E0", "48", "1E",        // Up down, a down
                                               "9E", "E0", "C8",        // a up, Up up
                                               "39", "B9",              // Space
                                               "E0", "4B", "E0", "CB",  // Left
                                               "E0", "1C", "E0", "9C",  // keypad Enter
                                               "01"};                   // Esc
    std::vector<std::string> got = Bytes(fizztest::ReadFileBytes(out));
    if (got.size() > expected.size()) got.resize(expected.size());  // Esc's break may follow
    EXPECT_EQ(got, expected);

    // The screenshot goes to the game directory, and stderr names it by its whole path.
    EXPECT_NE(fizztest::ReadFileBytes(dir.File("probe.err"))
                  .find("screenshot saved as " + dir.File("fizzlark-0001.png") + "\n"),
              std::string::npos)
        << fizztest::ReadFileBytes(dir.File("probe.err"));
    // It is the picture as shown, at the window's scaling (square pixels: whole texels), blown
    // up to the smallest screenshot, 960 x 600.
    windowtest::RgbImage png;
    ASSERT_TRUE(
        windowtest::ParsePpm(Shell("convert " + dir.File("fizzlark-0001.png") + " ppm:-"), png));
    ASSERT_EQ(png.width, 960);
    ASSERT_EQ(png.height, 600);
    int wrong = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 960; ++x) {
            const auto want = Scaled(ComplementColour(PatternIndex(x / 3, y / 3)));
            wrong += !std::equal(want.begin(), want.end(), png.rgb.begin() + (y * 960 + x) * 3);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowProbe, LosingTheFocusReleasesHeldKeys) {
    fizztest::TempDir dir;
    const std::string out = dir.File("probe.out");
    windowtest::Child probe(
        *server_, {std::string(FIZZ_TOOLS_DIR) + "/window_probe", "--scale=1", "--game-dir=."},
        dir.Path(), out, dir.File("probe.err"));
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(windowtest::WaitForText(out, "ready\n", 20));
    const std::string window = windowtest::WaitForWindow(*server_, 60);
    ASSERT_FALSE(window.empty());
    Shell("xdotool windowfocus --sync " + window);

    Shell("xdotool keydown Right keydown x");
    ASSERT_TRUE(windowtest::WaitForText(out, "down 45\n", 10));
    // Focus to the root window: the keys are still down on the X side.
    Shell("xdotool windowfocus --sync $(xwininfo -root | awk \"/Window id/{print \\$4}\")");
    EXPECT_TRUE(windowtest::WaitForText(out, "up 45\n", 10));
    EXPECT_TRUE(windowtest::WaitForText(out, "up 77\n", 10));
    Shell("xdotool keyup x keyup Right");
    // Losing the keyboard held the machine: the first Esc only ends the hold, the second counts.
    Shell("xdotool windowfocus --sync " + window + " key --delay 200 Escape Escape");
    EXPECT_EQ(probe.Wait(20), 0) << fizztest::ReadFileBytes(dir.File("probe.err"))
                                 << fizztest::ReadFileBytes(out);
}

}  // namespace

namespace {

// A script replays into the window's machine as real key bytes, and "close" asks it to quit.
TEST_F(WindowProbe, ReplaysAScriptInRealTime) {
    fizztest::TempDir dir;
    const std::string script = dir.File("keys.txt");
    ASSERT_TRUE(fizztest::WriteFileBytes(script, "150 down Left\n170 up Left\n200 close\n"));
    const std::string out = dir.File("probe.out");
    windowtest::Child probe(*server_,
                            {std::string(FIZZ_TOOLS_DIR) + "/window_probe", "--scale=1",
                             "--game-dir=.", "--script=" + script},
                            dir.Path(), out, dir.File("probe.err"));
    ASSERT_TRUE(probe.Started());
    EXPECT_EQ(probe.Wait(20), 0) << fizztest::ReadFileBytes(dir.File("probe.err"));
    const std::string output = fizztest::ReadFileBytes(out);
    EXPECT_EQ(Bytes(output), (std::vector<std::string>{"E0", "4B", "E0", "CB"}));
    EXPECT_NE(output.find("quit\n"), std::string::npos) << output;
}

}  // namespace
