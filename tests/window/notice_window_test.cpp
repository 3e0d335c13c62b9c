// SPDX-License-Identifier: MIT
// window/notice_window_test.cpp: F9, F10 and F12 show their line over the window's picture for a
// while, and F12's file is that picture as shown, without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/picture/frame_convert.h"
#include "platform/sdl/notice_overlay.h"
#include "platform/sdl/shown_picture.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using platform::picture::Size;

// The probe's picture and palette (tools/window_probe.cpp).
std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> indices(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            indices[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(x + 7 * y);
    return indices;
}

platform::picture::Palette32 PatternPalette() {
    platform::Dac dac;
    for (int i = 0; i < 256; ++i)
        dac[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                            static_cast<std::uint8_t>(i / 4),
                                            static_cast<std::uint8_t>(i * 5 % 64)};
    platform::picture::Palette32 palette;
    platform::picture::BuildPalette32(dac, palette);
    return palette;
}

// The window's picture at the size given, with the notice over it when one is given.
std::vector<std::uint32_t> Expected(Size size, const std::string& notice) {
    std::vector<std::uint32_t> pixels =
        platform::sdl::ScalePicture(Pattern().data(), {320, 200}, PatternPalette(), size, true);
    if (!notice.empty())
        platform::sdl::DrawNotice(platform::sdl::PlaceNotice(notice, size), 0, size.h,
                                  pixels.data(), static_cast<std::size_t>(size.w));
    return pixels;
}

int WrongPixels(const windowtest::RgbImage& shot, Size size,
                const std::vector<std::uint32_t>& want) {
    if (shot.width != size.w || shot.height != size.h) return -1;
    int wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::uint32_t p = want[i];
        const unsigned char* rgb = &shot.rgb[i * 3];
        wrong += rgb[0] != static_cast<unsigned char>(p >> 16) ||
                 rgb[1] != static_cast<unsigned char>(p >> 8) ||
                 rgb[2] != static_cast<unsigned char>(p);
    }
    return wrong;
}

TEST(NoticeWindow, VolumeAndScreenshotLinesShowOverThePictureAndGo) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "timeout"}))
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick's convert";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    const std::string out = dir.File("probe.out"), err = dir.File("probe.err");
    windowtest::Child probe(
        server,
        {std::string(FIZZ_TOOLS_DIR) + "/window_probe", "--scale=2", "--game-dir=" + dir.Path()},
        dir.Path(), out, err);
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(windowtest::WaitForText(out, "ready\n", 30)) << fizztest::ReadFileBytes(err);
    const std::string window = windowtest::WaitForWindow(server, 60);
    ASSERT_FALSE(window.empty());
    int status = 0;
    server.Shell("xdotool windowfocus --sync " + window, status);

    const Size picture{640, 480};
    auto shown = [&](const std::string& notice) {
        const std::vector<std::uint32_t> want = Expected(picture, notice);
        const windowtest::RgbImage shot = windowtest::ScreenshotWhen(
            server, window,
            [&](const windowtest::RgbImage& s) { return WrongPixels(s, picture, want) == 0; }, 30);
        return WrongPixels(shot, picture, want);
    };
    ASSERT_EQ(shown(""), 0) << "the picture without a notice";

    const std::string saved = dir.File("fizzlark-0001.png");
    const struct {
        const char* key;
        std::string notice, stderrLine;
    } steps[] = {
        {"F9", "Music volume 90", "music volume 90"},
        {"F10", "Music volume 100", "music volume 100"},
        {"F12", "Screenshot saved: " + saved, "screenshot saved as " + saved},
    };
    for (const auto& step : steps) {
        server.Shell(std::string("xdotool key ") + step.key, status);
        EXPECT_EQ(shown(step.notice), 0) << step.key << ": " << step.notice;
        EXPECT_TRUE(windowtest::WaitForText(err, "fizzlark: " + step.stderrLine + "\n", 10))
            << step.key;
    }
    // Two seconds on, the picture is alone again.
    EXPECT_EQ(shown(""), 0) << "the notice stayed";

    // F12's file: the picture at the window's own 4:3 scaling, without the notice, and no
    // smaller than 960 x 720.
    windowtest::RgbImage png;
    ASSERT_TRUE(windowtest::ParsePpm(server.Shell("convert " + saved + " ppm:-", status), png));
    EXPECT_EQ(png.width, 960);
    EXPECT_EQ(png.height, 720);
    EXPECT_EQ(WrongPixels(png, {960, 720}, Expected({960, 720}, "")), 0);

    server.Shell("xdotool key Escape", status);
    EXPECT_EQ(probe.Wait(20), 0) << fizztest::ReadFileBytes(err);
}

// A notice too long for the picture keeps its end; a short one fits at the picture's scale.
TEST(NoticeOverlay, FitsThePicture) {
    const auto big = platform::sdl::PlaceNotice("Music volume 70", {960, 720});
    EXPECT_EQ(big.scale, 2);
    EXPECT_EQ(big.glyphs, "Music volume 70");
    EXPECT_LE(big.box.x + big.box.w, 960);
    const std::string path =
        "Screenshot saved: /home/player/.local/share/fizzlark/fizzlark-0001.png";
    const auto small = platform::sdl::PlaceNotice(path, {320, 240});
    EXPECT_EQ(small.scale, 1);
    EXPECT_LE(small.box.x + small.box.w, 320);
    EXPECT_EQ(small.glyphs.substr(0, 3), "...");
    EXPECT_EQ(small.glyphs.substr(small.glyphs.size() - 17), "fizzlark-0001.png");
    EXPECT_EQ(platform::sdl::PlaceNotice("Volume \xC3\xA9t\xC3\xA9", {960, 720}).glyphs,
              "Volume ?t?");
}

}  // namespace
