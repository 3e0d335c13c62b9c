// SPDX-License-Identifier: MIT
// settings_window_test.cpp: what the player changes in the window is kept in the settings file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "platform/config/settings.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
            GTEST_SKIP() << "needs Xvfb and xdotool";
        server_ = std::make_unique<windowtest::XServer>();
        ASSERT_TRUE(server_->Running());
    }

    // Starts the game with the default settings file under dir/config, lets act() work on its
    // window, then closes it; returns the settings file as the run left it.
    platform::Settings Play(const std::string& act, std::string& err, std::string* said = nullptr) {
        fizztest::WriteFileBytes(dir_.File("script"), "6000 close\n");
        windowtest::Child game(
            *server_,
            {"/usr/bin/env", "XDG_CONFIG_HOME=" + dir_.File("config"), FIZZ_BINARY,
             "--game-dir=" + dir_.Path(), "--vram-cost=0", "--script=" + dir_.File("script")},
            dir_.Path(), dir_.File("out"), dir_.File("err"));
        EXPECT_TRUE(game.Started());
        int status = 0;
        const std::string window = windowtest::WaitForWindow(*server_, 60);
        EXPECT_FALSE(window.empty());
        const std::string out =
            server_->Shell("xdotool windowfocus --sync " + window + "; " + act, status);
        if (said != nullptr) *said = out;
        EXPECT_EQ(game.Wait(30), 0) << fizztest::ReadFileBytes(dir_.File("err"));
        err = fizztest::ReadFileBytes(dir_.File("err"));
        platform::Settings s;
        std::vector<std::string> warnings;
        const std::string file = dir_.File("config/fizzlark/fizzlark.cfg");
        platform::ParseSettings(fizztest::ReadFileBytes(file), file, s, warnings);
        EXPECT_TRUE(warnings.empty());
        return s;
    }

    std::unique_ptr<windowtest::XServer> server_;
    fizztest::TempDir dir_;
};

TEST_F(SettingsWindow, FullscreenSizeAndVolumeChangesAreKeptAtExit) {
    std::string err;
    // Nothing changed: the first run's file holds the defaults.
    EXPECT_EQ(Play("sleep 1", err), platform::Settings{});
    const std::string noDisc =
        "fizzlark: CD-ROM drive: none (--cdrom=FILE.cue plays a disc image)\n";
    EXPECT_EQ(err, noDisc);

    platform::Settings s =
        Play("xdotool key F9 F9 F10 F9; sleep 0.3; xdotool key F11; sleep 0.5", err);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.volume, 80u);
    EXPECT_EQ(
        err, noDisc +
                 "fizzlark: music volume 90\nfizzlark: music volume 80\nfizzlark: music volume 90\n"
                 "fizzlark: music volume 80\n");

    // It starts in fullscreen now; out of it, a resize is kept as the window's size.
    s = Play(
        "sleep 0.5; xdotool key F11; sleep 0.5; xdotool search --name '^Fizzlark$' windowsize "
        "--sync 700 500; sleep 0.5",
        err);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.windowWidth, 700);
    EXPECT_EQ(s.windowHeight, 500);
    EXPECT_EQ(s.volume, 80u);

    // The next start opens the window at the size kept.
    std::string shown;
    Play("sleep 0.3; xdotool getwindowgeometry $(xdotool search --name '^Fizzlark$' | tail -n 1)",
         err, &shown);
    EXPECT_NE(shown.find("Geometry: 700x500"), std::string::npos) << shown;
}

// A hung-up terminal closes the window as its close button would: the volume change is kept,
// the recording finished.
TEST_F(SettingsWindow, SighupKeepsTheChangesAndTheRecording) {
    windowtest::Child game(
        *server_,
        {"/usr/bin/env", "XDG_CONFIG_HOME=" + dir_.File("config"), FIZZ_BINARY,
         "--game-dir=" + dir_.Path(), "--vram-cost=0", "--record=" + dir_.File("r.replay")},
        dir_.Path(), dir_.File("out"), dir_.File("err"));
    ASSERT_TRUE(game.Started());
    const std::string window = windowtest::WaitForWindow(*server_, 60);
    ASSERT_FALSE(window.empty());
    int status = 0;
    server_->Shell("xdotool windowfocus --sync " + window + "; xdotool key F9; sleep 0.5", status);
    ASSERT_TRUE(windowtest::WaitForText(dir_.File("err"), "music volume 90", 10));
    ::kill(game.Pid(), SIGHUP);
    EXPECT_EQ(game.Wait(30), 0) << fizztest::ReadFileBytes(dir_.File("err"));
    platform::Settings s;
    std::vector<std::string> warnings;
    platform::ParseSettings(fizztest::ReadFileBytes(dir_.File("config/fizzlark/fizzlark.cfg")),
                            "cfg", s, warnings);
    EXPECT_EQ(s.volume, 90u);
    EXPECT_NE(fizztest::ReadFileBytes(dir_.File("r.replay")).find("\nend\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("r.replay.part")));
}

}  // namespace
