// SPDX-License-Identifier: MIT
// window_size_test.cpp: the window's size on a small desktop: a scale too large, the smallest size.
#include <gtest/gtest.h>

#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

TEST(WindowSize, AScaleTooLargeIsReducedWithAWarningAndTheWindowHasAMinimum) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    windowtest::XServer server;  // 1024 x 768: 960 x 704 left for a window
    ASSERT_TRUE(server.Running());
    const struct {
        std::vector<std::string> args;
        std::string settings, geometry, minimum,
            warning;  // warning: after "fizzlark: " (and "CFG:")
    } cases[] = {
        {{"--scale=5"},
         "",
         "640x480",
         "320x240",
         "--scale=5 does not fit the desktop (960x704 free): using --scale=2"},
        {{"--scale=9", "--no-aspect"},
         "",
         "960x600",
         "320x200",
         "--scale=9 does not fit the desktop (960x704 free): using --scale=3"},
        {{"--scale=2"}, "", "640x480", "320x240", ""},
        // From the settings file, the warning names the file's line, not an option.
        {{},
         "# mine\nscale = 5\n",
         "640x480",
         "320x240",
         ":2: scale = 5 does not fit the desktop (960x704 free): using scale 2"},
        {{"--scale=0"}, "scale = 1\n", "640x480", "320x240", ""},
    };
    for (const auto& c : cases) {
        fizztest::TempDir dir;
        if (!c.settings.empty()) fizztest::WriteFileBytes(dir.File("cfg"), c.settings);
        std::vector<std::string> argv = {FIZZ_BINARY, "--game-dir=" + dir.Path(),
                                         "--config=" + dir.File("cfg")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        windowtest::Child game(server, argv, dir.Path(), dir.File("out"), dir.File("err"));
        ASSERT_TRUE(game.Started());
        const std::string window = windowtest::WaitForWindow(server, 60);
        ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(dir.File("err"));
        int status = 0;
        const std::string geometry = server.Shell("xdotool getwindowgeometry " + window, status);
        // Made smaller than the smallest window, it grows back to it (once the game has seen the
        // resize: no fixed wait).
        server.Shell("xdotool windowsize --sync " + window + " 100 100", status);
        const std::string shrunk = windowtest::ShellUntil(
            server, "xdotool getwindowgeometry " + window, "Geometry: " + c.minimum, 30);
        windowtest::HoldAltX(server, window);
        EXPECT_EQ(game.Wait(60), 0) << fizztest::ReadFileBytes(dir.File("err"));
        windowtest::ReleaseAltX(server);
        EXPECT_NE(geometry.find("Geometry: " + c.geometry), std::string::npos)
            << c.args[0] << ": " << geometry;
        EXPECT_NE(shrunk.find("Geometry: " + c.minimum), std::string::npos) << shrunk;
        const std::string warning =
            c.warning.empty()
                ? ""
                : "fizzlark: " + (c.warning[0] == ':' ? dir.File("cfg") : "") + c.warning + "\n";
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("err")),
                  warning + "fizzlark: CD-ROM drive: none (--cdrom=FILE.cue plays a disc image)\n");
    }
}

}  // namespace
