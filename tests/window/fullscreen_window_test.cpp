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
        {{"--scale=1"}, "0,0 1024x768", "352,264 320x240"},       // F11 in, then out
        {{"--scale=1", "--fullscreen"}, "0,0 1024x768", "352,264 320x240"},
    };
    for (const auto& c : cases) {
        fizztest::TempDir dir;
        fizztest::WriteFileBytes(dir.File("script"), "6000 close\n");
        std::vector<std::string> argv = {FIZZ_BINARY, "--game-dir=" + dir.Path(), "--config=" + dir.File("cfg"),
                                         "--script=" + dir.File("script")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        windowtest::Child game(server, argv, dir.Path(), dir.File("out"), dir.File("err"));
        ASSERT_TRUE(game.Started());
        int status = 0;
        std::string window = server.Shell("xdotool search --sync --name '^Fizzlark$' | tail -n 1", status);
        window = window.substr(0, window.find('\n'));
        auto geometry = [&] {
            const std::string g = server.Shell("sleep 0.7; xdotool getwindowgeometry " + window, status);
            const auto at = g.find("Position: "), size = g.find("Geometry: ");
            if (at == std::string::npos || size == std::string::npos) return g;
            return g.substr(at + 10, g.find(' ', at + 10) - at - 10) + " " +
                   g.substr(size + 10, g.find('\n', size) - size - 10);
        };
        server.Shell("xdotool windowfocus --sync " + window, status);
        const bool startsFullscreen = c.args.size() > 1;
        if (!startsFullscreen) server.Shell("xdotool key F11", status);
        EXPECT_EQ(geometry(), c.before) << c.args.back();
        // The display's top-left corner is the picture's, not the black around a small window.
        windowtest::RgbImage root;
        ASSERT_TRUE(windowtest::ParsePpm(server.Shell("xwd -root -silent | convert xwd:- ppm:-", status), root));
        ASSERT_EQ(root.width, 1024);
        const unsigned char* corner = &root.rgb[(4 * 1024 + 4) * 3];
        EXPECT_GT(corner[0] + corner[1] + corner[2], 0) << c.args.back();

        server.Shell("xdotool key F11", status);
        EXPECT_EQ(geometry(), c.after) << c.args.back();
        EXPECT_EQ(game.Wait(20), 0) << fizztest::ReadFileBytes(dir.File("err"));
    }
}

}  // namespace
