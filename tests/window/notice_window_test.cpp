// SPDX-License-Identifier: MIT
// window/notice_window_test.cpp: F9, F10 and F12 show their line on the window for a while (in
// a black band when there is one), and F12's file is the picture as shown, without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/picture/frame_convert.h"
#include "platform/sdl/notice_board.h"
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

// The window at the size given: the picture where the window puts it, black bands around it,
// and the notice where the window puts that when one is given.
std::vector<std::uint32_t> Expected(Size window, const std::string& notice) {
    const platform::sdl::Rect target =
        platform::sdl::ComputeLayout(window, {320, 200}, true).target;
    const std::vector<std::uint32_t> picture = platform::sdl::ScalePicture(
        Pattern().data(), {320, 200}, PatternPalette(), {target.w, target.h}, true);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(window.w * window.h), 0xFF000000u);
    for (int y = 0; y < target.h; ++y)
        std::copy_n(&picture[static_cast<std::size_t>(y * target.w)], target.w,
                    &pixels[static_cast<std::size_t>((target.y + y) * window.w + target.x)]);
    if (!notice.empty())
        platform::sdl::DrawNotice(platform::sdl::PlaceNotice(notice, window, target), 0, window.h,
                                  pixels.data(), static_cast<std::size_t>(window.w));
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

TEST(NoticeWindow, VolumeAndScreenshotLinesShowInABandOrOverThePicturesFootAndGo) {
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

    Size size{640, 480};  // --scale=2: the picture fills the window
    auto shown = [&](const std::string& notice) {
        const std::vector<std::uint32_t> want = Expected(size, notice);
        const windowtest::RgbImage shot = windowtest::ScreenshotWhen(
            server, window,
            [&](const windowtest::RgbImage& s) { return WrongPixels(s, size, want) == 0; }, 30);
        return WrongPixels(shot, size, want);
    };
    ASSERT_EQ(shown(""), 0) << "the picture without a notice";

    const struct {
        const char* key;
        std::string notice, stderrLine;
    } steps[] = {
        // The probe has no CD: the volume is kept for one, and the line says nothing plays.
        {"F9", "Music volume 90 (no CD: no music to hear)", "music volume 90"},
        {"F10", "Music volume 100 (no CD: no music to hear)", "music volume 100"},
        {"F12", "Screenshot saved: " + dir.File("fizzlark-0001.png"),
         "screenshot saved as " + dir.File("fizzlark-0001.png")},
    };
    for (const auto& step : steps) {
        server.Shell(std::string("xdotool key ") + step.key, status);
        EXPECT_EQ(shown(step.notice), 0) << step.key << ": " << step.notice;
        EXPECT_TRUE(windowtest::WaitForText(err, "fizzlark: " + step.stderrLine + "\n", 10))
            << step.key;
    }
    // Two seconds on, the picture is alone again.
    EXPECT_EQ(shown(""), 0) << "the notice stayed";
    // F8 shows the board's last verdict again; this run has no board, and says so. The key is
    // the window's: the game never gets its byte (3C).
    server.Shell("xdotool key F8", status);
    EXPECT_EQ(shown("Not a ranked run: no word from a board"), 0) << "F8";
    EXPECT_EQ(fizztest::ReadFileBytes(out).find("byte 3C"), std::string::npos)
        << fizztest::ReadFileBytes(out);
    EXPECT_EQ(shown(""), 0) << "the F8 notice stayed";

    // A window taller than the picture: the notice goes in the band below it, the picture
    // untouched.
    size = {640, 560};
    server.Shell("xdotool windowsize --sync " + window + " 640 560", status);
    ASSERT_EQ(shown(""), 0) << "the taller window";
    server.Shell("xdotool key F9", status);
    EXPECT_EQ(shown("Music volume 90 (no CD: no music to hear)"), 0) << "F9 in the band below";
    server.Shell("xdotool key F12", status);
    const std::string saved = dir.File("fizzlark-0002.png");
    EXPECT_EQ(shown("Screenshot saved: " + saved), 0) << "F12 in the band below";
    EXPECT_EQ(shown(""), 0) << "the notice stayed in the band";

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

// Where the notice goes: in a black band when the line fits there (below the picture, else
// beside it), else small over the picture's bottom edge, clear of the game's first words at its
// top left; a line too long even there keeps its end.
TEST(NoticeOverlay, TakesABandWhenThereIsRoomElseThePicturesFoot) {
    using platform::sdl::PlaceNotice;
    using platform::sdl::Rect;
    const std::string path =
        "Screenshot saved: /home/player/.local/share/fizzlark/fizzlark-0001.png";
    const struct {
        const char* what;
        std::string text;
        Size window;
        int scale;
        bool overPicture;
        Rect within;  // the box lies inside
    } cases[] = {
        {"4:3 window", "Music volume 70", {960, 720}, 1, true, {0, 360, 960, 360}},
        {"taller window", path, {960, 864}, 1, false, {0, 792, 960, 72}},
        {"wide window, short line", "Music volume 70", {1536, 720}, 2, false, {1248, 0, 288, 720}},
        {"wide window, long line", path, {1536, 720}, 1, true, {288, 360, 960, 360}},
        {"smallest window", path, {320, 240}, 1, true, {0, 120, 320, 120}},
        // The font grows with the window, fullscreen too: never 8 pixels on a large display.
        {"fullscreen 1280 x 960", "Music volume 70", {1280, 960}, 2, true, {0, 480, 1280, 480}},
        {"fullscreen 1920 x 1440", "Music volume 70", {1920, 1440}, 3, true, {0, 720, 1920, 720}},
        // The bands beside a 1920 x 1080 picture hold the line only smaller: over the picture.
        {"1920 x 1080", "Music volume 70", {1920, 1080}, 2, true, {240, 540, 1440, 540}},
    };
    for (const auto& c : cases) {
        const Rect target = platform::sdl::ComputeLayout(c.window, {320, 200}, true).target;
        const auto notice = PlaceNotice(c.text, c.window, target);
        EXPECT_EQ(notice.scale, c.scale) << c.what;
        EXPECT_EQ(notice.overPicture, c.overPicture) << c.what;
        EXPECT_GE(notice.box.x, c.within.x) << c.what;
        EXPECT_GE(notice.box.y, c.within.y) << c.what;
        EXPECT_LE(notice.box.x + notice.box.w, c.within.x + c.within.w) << c.what;
        EXPECT_LE(notice.box.y + notice.box.h, c.within.y + c.within.h) << c.what;
    }
    const auto small = PlaceNotice(path, {320, 240}, {0, 0, 320, 240});
    EXPECT_EQ(small.glyphs.substr(0, 3), "...");
    EXPECT_EQ(small.glyphs.substr(small.glyphs.size() - 17), "fizzlark-0001.png");
    EXPECT_EQ(PlaceNotice("Volume \xC3\xA9t\xC3\xA9", {960, 720}, {0, 0, 960, 720}).glyphs,
              "Volume ?t?");
}

// The board's verdict stays up longer than a volume line, and F8 brings back the last one.
TEST(NoticeBoard, TheBoardsVerdictStaysLongerAndComesBackOnAsking) {
    platform::sdl::NoticeBoard board;
    std::string text;
    std::uint64_t shownUs = 0;
    EXPECT_FALSE(board.Repost()) << "no verdict yet";
    board.Post("Music volume 90");
    ASSERT_TRUE(board.Take(text, shownUs));
    EXPECT_EQ(shownUs, platform::sdl::kNoticeShownUs);
    board.Post("Board: 1st of speed 3 (plain)", platform::sdl::kBoardNoticeShownUs, true);
    board.Post("Music volume 80");  // the newest is shown; the verdict is still kept
    ASSERT_TRUE(board.Take(text, shownUs));
    EXPECT_EQ(text, "Music volume 80");
    EXPECT_FALSE(board.Take(text, shownUs));
    ASSERT_TRUE(board.Repost());
    ASSERT_TRUE(board.Take(text, shownUs));
    EXPECT_EQ(text, "Board: 1st of speed 3 (plain)");
    EXPECT_GE(shownUs, 3 * platform::sdl::kNoticeShownUs);
}

}  // namespace
