// SPDX-License-Identifier: MIT
// fullscreen_window_test.cpp: fullscreen on an X server with no window manager covers the display.
#include <gtest/gtest.h>

#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

TEST(Fullscreen, WithoutAWindowManagerTheWholeDisplayShowsTheWholePictureAndComesBack) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "timeout"})) {
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick's convert";
    }
    windowtest::XServer server;  // 1024 x 768, and nothing else runs on it
    ASSERT_TRUE(server.Running());
    const struct {
        std::vector<std::string> args;
        std::string before, after;  // geometry, then after F11
    } cases[] = {
        {{"--scale=1"}, "0,0 1024x768", "352,264 320x240"},  // F11 in, then out
        {{"--scale=1", "--fullscreen"}, "0,0 1024x768", "352,264 320x240"},
    };
    for (const auto& c : cases) {
        fizztest::TempDir dir;
        std::vector<std::string> argv = {FIZZ_BINARY, "--game-dir=" + dir.Path(),
                                         "--config=" + dir.File("cfg")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        windowtest::Child game(server, argv, dir.Path(), dir.File("out"), dir.File("err"));
        ASSERT_TRUE(game.Started());
        int status = 0;
        const std::string window = windowtest::WaitForWindow(server, 30);
        ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(dir.File("err"));
        // Once the game has seen the switch, the window has its new place and size: no fixed wait.
        auto geometry = [&](const std::string& expected) {
            std::string g =
                windowtest::ShellUntil(server,
                                       "eval $(xdotool getwindowgeometry --shell " + window +
                                           "); echo \"$X,$Y ${WIDTH}x$HEIGHT\"",
                                       expected, 30);
            return g.substr(0, g.find('\n'));
        };
        server.Shell("xdotool windowfocus --sync " + window, status);
        const bool startsFullscreen = c.args.size() > 1;
        if (!startsFullscreen) server.Shell("xdotool key F11", status);
        EXPECT_EQ(geometry(c.before), c.before) << c.args.back();
        // The display's top-left corner is the picture's, not the black around a small window.
        // The window covers the display now, so its picture is the display's.
        auto cornerLit = [](const windowtest::RgbImage& shot) {
            if (shot.width != 1024 || shot.height != 768) return false;
            const unsigned char* corner = &shot.rgb[(4 * 1024 + 4) * 3];
            return corner[0] + corner[1] + corner[2] > 0;
        };
        const windowtest::RgbImage shot = windowtest::ScreenshotWhen(server, window, cornerLit, 20);
        EXPECT_TRUE(cornerLit(shot)) << c.args.back() << ": " << shot.width << "x" << shot.height;

        server.Shell("xdotool key F11", status);
        EXPECT_EQ(geometry(c.after), c.after) << c.args.back();
        windowtest::HoldAltX(server, window);
        EXPECT_EQ(game.Wait(60), 0) << fizztest::ReadFileBytes(dir.File("err"));
        windowtest::ReleaseAltX(server);
    }
}

}  // namespace
