// SPDX-License-Identifier: MIT
// window/error_box_window_test.cpp: an error that ends a windowed run is shown in a message box
// when nobody sees stderr, and the run ends once the player has closed it.
#include <gtest/gtest.h>

#include <string>

#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

// A score file of the wrong size: the game plays, and the snake's death ends the run.
TEST(ErrorBoxWindow, AFatalErrorIsShownInABoxUntilThePlayerClosesIt) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "xwininfo", "convert", "timeout"}))
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd, xwininfo and ImageMagick's convert";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(1499, '\0')));
    const std::string err = dir.File("err");
    // stderr is a file here, as for a game started from the desktop's menu.
    windowtest::Child game(server,
                           {FIZZ_BINARY, "--seed=1", "--scale=1", "--game-dir=" + dir.Path(),
                            "--config=" + dir.File("fizzlark.cfg")},
                           dir.Path(), dir.File("out"), err);
    ASSERT_TRUE(game.Started());
    const std::string window = windowtest::WaitForWindow(server, 60);
    ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(err);
    int status = 0;
    server.Shell("xdotool windowfocus --sync " + window + " keydown Up", status);
    const std::string line =
        "Fatal error 100 (the file holds 1499 bytes, not 1500; move it away and a new one is made "
        "at the next start) on " +
        dir.File("fizzlark.001") + ": the game cannot go on.";
    ASSERT_TRUE(windowtest::WaitForText(err, "fizzlark: " + line + "\n", 60))
        << fizztest::ReadFileBytes(err);
    server.Shell("xdotool keyup Up", status);
    const std::string box = windowtest::WaitForErrorBox(server, 60);
    ASSERT_FALSE(box.empty()) << "no message box came";
    // The box is the game's own: while it is up, the process waits on it.
    const windowtest::RgbImage shot = windowtest::ScreenshotWhen(
        server, box, [](const windowtest::RgbImage& s) { return s.width > 0; }, 30);
    EXPECT_GT(shot.width, 300) << "a box wide enough to read the line in";
    EXPECT_LE(shot.width, 1024) << "the whole line within the screen, in rows";
    EXPECT_EQ(server.Shell("xdotool search --onlyvisible --name \"^Fizzlark$\"", status), "")
        << "the game's window is gone: the box stands alone";
    windowtest::CloseErrorBox(server, box);
    EXPECT_EQ(game.Wait(30), 100) << fizztest::ReadFileBytes(err);
}

}  // namespace
