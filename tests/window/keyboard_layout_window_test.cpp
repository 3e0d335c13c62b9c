// SPDX-License-Identifier: MIT
// window/keyboard_layout_window_test.cpp: the player's layout in a real window: a name is the
// text it types, a Y/N prompt answers to the keys labelled so, play keys stay where they are.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/indexed_png.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using fizztest::ReadFileBytes;

// The key bytes of the events after `from` in a replay, as its lines have them.
std::string BytesAfter(const std::string& replay, const std::string& from) {
    const std::size_t at = replay.find(from);
    return at == std::string::npos ? "" : replay.substr(at);
}

// What the headless machine shows at the script's "snap shot", with the same seed; the window
// shows it pixel for pixel at --scale=1 --no-aspect once it gets there.
std::function<bool(const windowtest::RgbImage&)> Screen(const std::string& script) {
    fizztest::TempDir headless;
    const fizztest::RunResult r = fizztest::RunFizzlark(
        {"--seed=1", "--snapshot-dir=" + headless.Path()}, script, headless.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const auto png =
        std::make_shared<fizztest::IndexedPng>(fizztest::ReadIndexedPng(headless.File("shot.png")));
    EXPECT_TRUE(png->ok) << png->error;
    return [png](const windowtest::RgbImage& shot) {
        if (!png->ok || shot.width != 320 || shot.height != 200) return false;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto& rgb = png->palette[png->At(x, y)];
                const unsigned char* p = &shot.rgb[static_cast<std::size_t>(y * 320 + x) * 3];
                if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2]) return false;
            }
        return true;
    };
}

// The name typed key by key as a script (US places), from 8 s on, then Enter.
std::string TypedScript(const std::string& name) {
    std::string script;
    int at = 8000;
    for (const char c : name) {
        const bool capital = c >= 'A' && c <= 'Z';
        const std::string key(1, static_cast<char>(capital ? c : c - 'a' + 'A'));
        const std::string t = std::to_string(at);
        if (capital) script += t + " down LShift\n";
        script += std::to_string(at + 10) + " down " + key + "\n" + std::to_string(at + 50) +
                  " up " + key + "\n";
        if (capital) script += std::to_string(at + 60) + " up LShift\n";
        at += 200;
    }
    return script + std::to_string(at) + " down Enter\n" + std::to_string(at + 40) + " up Enter\n";
}

TEST(KeyboardLayoutWindow, ANameIsWhatTheLayoutTypesAndYesIsTheKeyLabelledY) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "setxkbmap", "timeout"}))
        GTEST_SKIP() << "needs Xvfb, xdotool and setxkbmap";
    const struct {
        const char* layout;
        const char* typed;
        const char* stored;  // the game takes no letter beyond a..z: é is not typed
    } cases[] = {
        {"de", "Zoey", "Zoey"},
        {"fr", "Wamé", "Wam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto nameScreen = Screen("0 down Up\n8000 snap shot\n8100 down Alt\n8110 down X\n");
        const auto prompt = Screen("0 down Up\n" + TypedScript(c.stored) +
                                   "14000 snap shot\n14100 down Alt\n14110 down X\n");
        windowtest::XServer server;
        ASSERT_TRUE(server.Running());
        int status = 0;
        server.Shell(std::string("setxkbmap ") + c.layout, status);
        ASSERT_EQ(status, 0) << "setxkbmap " << c.layout;
        fizztest::TempDir dir;
        const std::string err = dir.File("err"), replay = dir.File("run.replay");
        windowtest::Child game(
            server,
            {FIZZ_BINARY, "--seed=1", "--scale=1", "--no-aspect", "--game-dir=" + dir.Path(),
             "--config=" + dir.File("fizzlark.cfg"), "--record=" + replay},
            dir.Path(), dir.File("out"), err);
        ASSERT_TRUE(game.Started());
        const std::string window = windowtest::WaitForWindow(server, 60);
        ASSERT_FALSE(window.empty()) << ReadFileBytes(err);
        // Up held: the game starts, the snake hits the wall; the name is typed then.
        server.Shell("xdotool windowfocus --sync " + window + " keydown Up", status);
        ASSERT_TRUE(nameScreen(windowtest::ScreenshotWhen(server, window, nameScreen, 60)))
            << "no name screen: " << ReadFileBytes(err);
        server.Shell(std::string("xdotool keyup Up; xdotool type --delay 200 ") + c.typed +
                         "; xdotool key --delay 200 Return",
                     status);
        ASSERT_TRUE(windowtest::WaitForText(replay + ".part", " entry ", 60))
            << ReadFileBytes(replay + ".part");
        EXPECT_NE(ReadFileBytes(replay + ".part").find(std::string("\"") + c.stored + "\""),
                  std::string::npos)
            << ReadFileBytes(replay + ".part");
        // At the prompt, the key labelled Y (Z's place on a German keyboard) plays again: the
        // game reads Y's make code, 15.
        ASSERT_TRUE(prompt(windowtest::ScreenshotWhen(server, window, prompt, 60)))
            << "no prompt: " << ReadFileBytes(err);
        server.Shell("xdotool key --delay 200 y", status);
        for (int i = 0;
             i < 200 && BytesAfter(ReadFileBytes(replay + ".part"), " entry ").find(" 15") ==
                            std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_NE(BytesAfter(ReadFileBytes(replay + ".part"), " entry ").find(" 15"),
                  std::string::npos)
            << ReadFileBytes(replay + ".part");
        windowtest::HoldAltX(server, window);
        EXPECT_EQ(game.Wait(60), 0) << ReadFileBytes(err);
        windowtest::ReleaseAltX(server);
        // The replay holds the PC's bytes: it plays back headless, whatever the layout was.
        const fizztest::RunResult back =
            fizztest::RunFizzlark({"--replay=" + replay}, "", dir.Path());
        EXPECT_EQ(back.exitCode, 0) << back.stderrText;
    }
}

}  // namespace
