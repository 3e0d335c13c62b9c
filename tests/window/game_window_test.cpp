// The game in a real window under Xvfb shows, pixel for pixel, what the headless machine snaps.
#include <gtest/gtest.h>

#include <memory>

#include "support/indexed_png.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

TEST(GameWindow, StartScreenMatchesTheHeadlessSnapshot) {
    if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "timeout"})) {
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and ImageMagick's convert";
    }
    // The start screen is up from about 3.4 s until Alt+X at 9 s; the screenshot is taken at 6 s.
    const std::string script = "9000 down Alt\n9010 down X\n";
    const std::vector<std::string> args = {"--seed=3", "--vram-cost=0"};

    fizztest::TempDir headless;
    std::string snapScript = "6000 snap start\n" + script;
    std::vector<std::string> headlessArgs = args;
    headlessArgs.push_back("--snapshot-dir=" + headless.Path());
    const fizztest::RunResult r = fizztest::RunFizzlark(headlessArgs, snapScript, headless.Path());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const fizztest::IndexedPng png = fizztest::ReadIndexedPng(headless.File("start.png"));
    ASSERT_TRUE(png.ok) << png.error;

    windowtest::XServer server;
    ASSERT_TRUE(server.Running());
    fizztest::TempDir dir;
    fizztest::WriteFileBytes(dir.File("script"), script);
    std::vector<std::string> argv = {FIZZ_BINARY, "--scale=1", "--no-aspect",
                                     "--game-dir=" + dir.Path(), "--config=" + dir.File("fizzlark.cfg"),
                                     "--script=" + dir.File("script")};
    argv.insert(argv.end(), args.begin(), args.end());
    windowtest::Child game(server, argv, dir.Path(), dir.File("out"), dir.File("err"));
    ASSERT_TRUE(game.Started());
    int status = 0;
    std::string window = server.Shell("xdotool search --sync --name \"^Fizzlark$\" | head -n 1", status);
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << fizztest::ReadFileBytes(dir.File("err"));
    server.Shell("sleep 5.5", status);
    windowtest::RgbImage shot;
    ASSERT_TRUE(windowtest::ParsePpm(server.Shell("xwd -id " + window + " -silent | convert xwd:- ppm:-", status), shot));
    EXPECT_EQ(game.Wait(20), 0) << fizztest::ReadFileBytes(dir.File("err"));

    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto& rgb = png.palette[png.At(x, y)];
            const unsigned char* p = &shot.rgb[static_cast<std::size_t>(y * 320 + x) * 3];
            wrong += p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2];
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
