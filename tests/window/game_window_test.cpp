// SPDX-License-Identifier: MIT
// The game in a real window under Xvfb shows, pixel for pixel, what the headless machine snaps.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/indexed_png.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

TEST(GameWindow, StartScreenMatchesTheHeadlessSnapshot) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "timeout"})) {
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick's convert";
    }
    // Headless, the start screen is up from about 3.4 s and waits for a key.
    const std::vector<std::string> args = {"--seed=3", "--vram-cost=0"};

    fizztest::TempDir headless;
    std::vector<std::string> headlessArgs = args;
    headlessArgs.push_back("--snapshot-dir=" + headless.Path());
    const fizztest::RunResult r = fizztest::RunFizzlark(
        headlessArgs, "6000 snap start\n9000 down Alt\n9010 down X\n", headless.Path());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const fizztest::IndexedPng png = fizztest::ReadIndexedPng(headless.File("start.png"));
    ASSERT_TRUE(png.ok) << png.error;
    auto wrongPixels = [&](const windowtest::RgbImage& shot) {
        if (shot.width != 320 || shot.height != 200) return -1;
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto& rgb = png.palette[png.At(x, y)];
                const unsigned char* p = &shot.rgb[static_cast<std::size_t>(y * 320 + x) * 3];
                wrong += p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2];
            }
        return wrong;
    };

    // In the window, at its own pace: the start screen must come and match; Alt+X only then.
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    std::vector<std::string> argv = {FIZZ_BINARY, "--scale=1", "--no-aspect",
                                     "--game-dir=" + dir.Path(),
                                     "--config=" + dir.File("fizzlark.cfg")};
    argv.insert(argv.end(), args.begin(), args.end());
    windowtest::Child game(server, argv, dir.Path(), dir.File("out"), dir.File("err"));
    ASSERT_TRUE(game.Started());
    const std::string window = windowtest::WaitForWindow(server, 60);
    ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(dir.File("err"));
    const windowtest::RgbImage shot = windowtest::ScreenshotWhen(
        server, window, [&](const windowtest::RgbImage& s) { return wrongPixels(s) == 0; }, 60);
    windowtest::HoldAltX(server, window);
    EXPECT_EQ(game.Wait(60), 0) << fizztest::ReadFileBytes(dir.File("err"));
    windowtest::ReleaseAltX(server);

    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    EXPECT_EQ(wrongPixels(shot), 0);
}

// Xvfb draws GL in software only: the window shows through its own surface, and the game's
// process never loads a GL driver to learn that (one thread, no Mesa, no LLVM mapped).
TEST(GameWindow, SoftwareDisplayLoadsNoGlDriver) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd"}))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    windowtest::Child game(server,
                           {FIZZ_BINARY, "--scale=1", "--game-dir=" + dir.Path(),
                            "--config=" + dir.File("fizzlark.cfg")},
                           dir.Path(), dir.File("out"), dir.File("err"));
    ASSERT_TRUE(game.Started());
    const std::string window = windowtest::WaitForWindow(server, 60);
    ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(dir.File("err"));
    // Its first picture is up: whatever the window needed is loaded by now.
    windowtest::ScreenshotWhen(
        server, window,
        [](const windowtest::RgbImage& s) {
            for (unsigned char c : s.rgb)
                if (c != 0) return true;
            return false;
        },
        60);
    const std::string proc = "/proc/" + std::to_string(game.Pid());
    const std::string maps = fizztest::ReadFileBytes(proc + "/maps");
    std::string threads;
    std::istringstream status(fizztest::ReadFileBytes(proc + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) threads = line;
    windowtest::HoldAltX(server, window);
    EXPECT_EQ(game.Wait(60), 0) << fizztest::ReadFileBytes(dir.File("err"));
    windowtest::ReleaseAltX(server);

    ASSERT_FALSE(maps.empty());
    for (const char* gl : {"libGLX", "libGL.so", "_dri.so", "libLLVM", "libEGL"})
        EXPECT_EQ(maps.find(gl), std::string::npos) << gl << " is mapped";
#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer keeps a thread of its own
    EXPECT_EQ(threads, "Threads:\t1");
#endif
}

}  // namespace
