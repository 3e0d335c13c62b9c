// SPDX-License-Identifier: MIT
// window/hold_window_test.cpp: a window that loses the keyboard holds the game, its clock
// standing still, until a key the game never sees; the hold is in the replay, which still plays.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using fizztest::ReadFileBytes;

// The root window has the focus: the game's window has lost it, as to another program.
const char* kFocusElsewhere =
    "xdotool windowfocus --sync $(xwininfo -root | grep -o 0x[0-9a-f]* | head -n 1)";

TEST(HoldWindow, LosingTheKeyboardHoldsTheGameUntilAKeyTheGameNeverSees) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwininfo", "timeout"}))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    const std::string err = dir.File("err"), replay = dir.File("run.replay");
    windowtest::Child game(server,
                           {FIZZ_BINARY, "--seed=3", "--scale=1", "--game-dir=" + dir.Path(),
                            "--config=" + dir.File("fizzlark.cfg"), "--record=" + replay},
                           dir.Path(), dir.File("out"), err);
    ASSERT_TRUE(game.Started());
    const std::string window = windowtest::WaitForWindow(server, 60);
    ASSERT_FALSE(window.empty()) << ReadFileBytes(err);
    int status = 0;
    server.Shell("xdotool windowfocus --sync " + window, status);
    server.Shell(kFocusElsewhere, status);
    ASSERT_TRUE(windowtest::WaitForText(
        err, "fizzlark: paused: the window lost the keyboard; a key goes on\n", 30))
        << ReadFileBytes(err);
    // Esc, which would end the program on any screen of the game, only ends the hold.
    server.Shell("xdotool windowfocus --sync " + window + " key Escape", status);
    windowtest::HoldAltX(server, window);
    EXPECT_EQ(game.Wait(60), 0) << ReadFileBytes(err);
    windowtest::ReleaseAltX(server);

    const std::string text = ReadFileBytes(replay);
    std::istringstream lines(text);
    std::string line;
    std::uint64_t wallUs = 0;
    bool afterHold = false;
    int holds = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string read, time, what;
        words >> read >> time >> what;
        if (what == "hold") {
            ++holds;
            words >> wallUs;
            afterHold = true;
        } else if (afterHold && time.starts_with('@')) {
            EXPECT_EQ((" " + line + " ").find(" 01 "), std::string::npos)
                << "Esc's make code reached the game: " << line;
        }
    }
    EXPECT_EQ(holds, 1) << text;
    EXPECT_GT(wallUs, 0u) << text;
    // Headless, the hold is only a note: the run plays back the same.
    const fizztest::RunResult back = fizztest::RunFizzlark({"--replay=" + replay}, "", dir.Path());
    EXPECT_EQ(back.exitCode, 0) << back.stderrText;
    EXPECT_NE(back.stderrText.find("replay matched"), std::string::npos) << back.stderrText;
    // Watched in the window, the game stands still where it was held, as long as it was.
    windowtest::Child watch(server,
                            {FIZZ_BINARY, "--scale=1", "--game-dir=" + dir.Path(),
                             "--config=" + dir.File("fizzlark.cfg"), "--replay=" + replay},
                            dir.Path(), dir.File("watch.out"), dir.File("watch.err"));
    ASSERT_TRUE(watch.Started());
    EXPECT_EQ(watch.Wait(120), 0) << ReadFileBytes(dir.File("watch.err"));
    const std::string watched = ReadFileBytes(dir.File("watch.err"));
    EXPECT_NE(watched.find("watching: the player's window held the game here for " +
                           std::to_string(wallUs / 1000) + " ms"),
              std::string::npos)
        << watched;
    EXPECT_NE(watched.find("replay matched"), std::string::npos) << watched;
}

}  // namespace
