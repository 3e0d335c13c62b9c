// SPDX-License-Identifier: MIT
// The game end to end: start screen, frames, deaths, Esc, Alt+X and the wobble mode.
#include "e2e.h"
#include "support/build_features.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace e2e {
namespace {

TEST(GameEndToEnd, EscAtTheStartScreenEndsWithTheFarewell) {
    TempDir dir;
    const RunResult r = RunFizzlark(Args(1), "0 down Esc\n", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(HasFarewell(r.stdoutText)) << r.stdoutText;
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), std::string(1500, '\0'));
}

TEST(GameEndToEnd, StartScreenShowsPromptMarkerAndSpeed) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const RunResult r =
        RunFizzlark(Args(3, {"--snapshot-dir=" + dir.Path()}),
                    Snap(kStartScreenMs, "start") + AltX(kStartScreenMs + 100), dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng png = ReadIndexedPng(dir.File("start.png"));
    ASSERT_TRUE(png.ok) << png.error;
    Expected ex(3);
    game::SetUpGame(*ex);  // the first pill's colours
    EXPECT_EQ(DifferencesFromGolden(dir.File("start.png"), "start_screen_seed3"), 0);
    // A few pixels stated outright: the plus-shaped start marker in body colour 64 at the centre,
    // and the first letters of the prompt and of the speed label in colour 0.
    const struct {
        int x, y;
        bool marker;
    } pixels[] = {
        {160, 99, true},  {159, 100, true},  {160, 100, true},  {161, 100, true},  {160, 101, true},
        {160, 98, false}, {158, 100, false}, {162, 100, false}, {160, 102, false},
    };
    for (const auto& px : pixels) {
        EXPECT_EQ(png.At(px.x, px.y) == 64, px.marker) << px.x << "," << px.y;
    }
    for (const auto& [x, y] : {std::pair{3, 6}, {7, 6}, {8, 7}, {3, 15}, {6, 188}, {7, 187}}) {
        EXPECT_EQ(png.At(x, y), 0) << x << "," << y << ": P of the prompt or G of the speed label";
    }
    // The base palette has faded in, with the first pill's colours over it.
    for (int i = 0; i < 256; ++i) {
        if (i >= 128 && i <= 143) continue;
        if (i > 143 && i < 255) continue;
        const platform::Rgb c = ex.machine->GetDac(static_cast<std::uint8_t>(i));
        EXPECT_EQ(png.palette[static_cast<std::size_t>(i)],
                  (std::array<std::uint8_t, 3>{fizztest::Dac8(c.r), fizztest::Dac8(c.g),
                                               fizztest::Dac8(c.b)}))
            << i;
    }
    EXPECT_TRUE(HasFarewell(r.stdoutText));
}

// The snapshot shows exactly a frame of the game as it should be played.
TEST(GameEndToEnd, SnakeGrowsToTwentyWithAZeroScoreStrip) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const RunResult r = RunFizzlark(
        Args(5, {"--snapshot-dir=" + dir.Path()}),
        "0 down Up\n" + Snap(kStartScreenMs + 150, "grown") + AltX(kStartScreenMs + 160),
        dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng png = ReadIndexedPng(dir.File("grown.png"));
    ASSERT_TRUE(png.ok) << png.error;
    Expected ex(5);
    const int frame = MatchFrame(png, ex, 200);
    ASSERT_GT(frame, 20) << "no frame of the game matches the snapshot";
    EXPECT_EQ(ex->game.SnakeLength, 20);
    EXPECT_EQ(ex->NumberText, "0000");
}

TEST(GameEndToEnd, BothArrowsHeldSteerLikeNone) {
    FIZZ_SKIP_WITHOUT_PNG();
    auto play = [](const std::string& keys, const std::string& snapDir, const TempDir& dir) {
        return RunFizzlark(
            Args(7, {"--snapshot-dir=" + snapDir}),
            "0 down Up\n" + keys + Snap(kStartScreenMs + 120, "s") + AltX(kStartScreenMs + 130),
            dir.Path());
    };
    TempDir none, both, left;
    play("", none.Path(), none);
    play("0 down Left\n0 down Right\n", both.Path(), both);
    play("0 down Left\n", left.Path(), left);
    const IndexedPng a = ReadIndexedPng(none.File("s.png")), b = ReadIndexedPng(both.File("s.png")),
                     c = ReadIndexedPng(left.File("s.png"));
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_NE(a.indices, c.indices);
    Expected ex(7);
    EXPECT_GT(MatchFrame(c, ex, 100, {input::key::Left}), 0);
}

std::string SnapName(int t) {
    char name[16];
    std::snprintf(name, sizeof name, "t%d", t);
    return name;
}

// Runs a game to its death with no key but Up, and snaps the death fade half way through.
struct Death {
    RunResult run;
    IndexedPng fading;
};

Death DieStraight(std::uint64_t seed, const TempDir& dir,
                  const std::vector<std::string>& extra = {}) {
    // Snap every 40 ms from the start; the last snap before the prompt shows the fade.
    std::string script = "0 down Up\n";
    for (int t = kStartScreenMs; t < kStartScreenMs + 3000; t += 40)
        script += std::to_string(t) + " snap " + SnapName(t) + "\n";
    script += std::to_string(kStartScreenMs + 6000) + " down N\n";
    std::vector<std::string> args = Args(seed, {"--snapshot-dir=" + dir.Path()});
    args.insert(args.end(), extra.begin(), extra.end());
    Death d{RunFizzlark(args, script, dir.Path()), {}};
    // The first snapshot whose snake colours are pure red is inside the death fade.
    for (int t = kStartScreenMs; t < kStartScreenMs + 3000; t += 40) {
        IndexedPng png = ReadIndexedPng(dir.File(SnapName(t) + ".png"));
        if (png.ok && png.palette[64] == (std::array<std::uint8_t, 3>{255, 0, 0}) &&
            png.palette[100] == (std::array<std::uint8_t, 3>{255, 0, 0})) {
            d.fading = std::move(png);
            break;
        }
    }
    return d;
}

TEST(GameEndToEnd, DeathOnTheWallPresentsTheLastFrameThenFades) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const Death d = DieStraight(11, dir);
    EXPECT_EQ(d.run.exitCode, 0) << d.run.stderrText;
    ASSERT_TRUE(d.fading.ok) << "no snapshot inside the death fade";
    Expected ex(11);
    const int frame = MatchFrame(d.fading, ex, 400);
    ASSERT_GT(frame, 0);
    EXPECT_TRUE(ex->game.SnakeDead);  // the frame that found the wall is the one on screen
    const int hx = ex->game.BodyTrail[0].x, hy = ex->game.BodyTrail[0].y;
    const std::uint8_t under = ex->BackScreen[hy * 320 + hx];
    EXPECT_GE(under, 32);
    EXPECT_LE(under, 63);
    // Everything but the snake keeps its colours.
    Expected base(11);
    for (int i : {0, 20, 40, 63, 200, 255}) {
        const platform::Rgb c = base.machine->GetDac(static_cast<std::uint8_t>(i));
        if (i < 64 || i == 255) {
            EXPECT_EQ(d.fading.palette[static_cast<std::size_t>(i)],
                      (std::array<std::uint8_t, 3>{fizztest::Dac8(c.r), fizztest::Dac8(c.g),
                                                   fizztest::Dac8(c.b)}));
        }
    }
}

// An autopilot steers to the pills until the snake is long, then circles into its own body.
SteeringPlan PlanBodyDeath(std::uint64_t seed, int& deathFrame) {
    Expected ex(seed);
    game::Program& p = *ex;
    game::SetUpGame(p);
    video::CopyScreen(*ex.machine, p.BackScreen, p.WorkScreen);
    SteeringPlan plan;
    for (int frame = 1; frame <= 4000 && !p.game.SnakeDead; ++frame) {
        std::uint8_t keys = 1;
        if (p.game.TargetLength < 110) {
            const double want =
                std::atan2(p.game.PillX + 2 - p.game.HeadX, p.game.PillY + 5 - p.game.HeadY);
            const double diff = std::remainder(want - p.game.Heading, 2 * M_PI);
            keys = diff > 0.04 ? 1 : diff < -0.04 ? 2 : 0;
        }
        plan.push_back(keys);
        p.keys.KeyDown[input::key::Left] = keys & 1;
        p.keys.KeyDown[input::key::Right] = (keys >> 1) & 1;
        game::RunFrameSteps(p);
        deathFrame = frame;
    }
    const game::TrailPoint head = p.game.BodyTrail[0];
    EXPECT_TRUE(p.game.SnakeDead);
    EXPECT_LT(p.BackScreen[head.y * 320 + head.x], 32)
        << "the plan should end on the body, not a wall";
    return plan;
}

TEST(GameEndToEnd, DeathOnTheBodyPresentsTheLastFrameThenFades) {
    FIZZ_SKIP_WITHOUT_PNG();
    constexpr std::uint64_t kSeed = 5;
    int deathFrame = 0;
    const SteeringPlan plan = PlanBodyDeath(kSeed, deathFrame);
    // The first frame's key reads come at 3,339.298 ms; a frame takes 4,004 us. A change is
    // scheduled in the middle of the frame before, so it applies at that frame's last read.
    constexpr double kFirstFrameMs = 3339.298, kFrameMs = 4.004;
    std::string script = "0 down Up\n";
    std::uint8_t held = 0;
    char line[160];
    for (std::size_t f = 0; f < plan.size(); ++f) {
        const double t = kFirstFrameMs + static_cast<double>(f) * kFrameMs - 2.0;
        for (const std::uint8_t bit : {std::uint8_t{1}, std::uint8_t{2}}) {
            if ((plan[f] & bit) == (held & bit)) continue;
            std::snprintf(line, sizeof line, "%.3f %s %s\n", t, (plan[f] & bit) ? "down" : "up",
                          bit == 1 ? "Left" : "Right");
            script += line;
        }
        held = plan[f];
    }
    TempDir dir;
    const double fadeMs = kFirstFrameMs + deathFrame * kFrameMs + 200;
    // It scored: an empty name, then no more games.
    std::snprintf(line, sizeof line,
                  "%.3f snap fade\n%.3f down Enter\n%.3f up Enter\n%.3f down N\n", fadeMs,
                  fadeMs + 2500, fadeMs + 2550, fadeMs + 4500);
    script += line;
    const RunResult r =
        RunFizzlark(Args(kSeed, {"--snapshot-dir=" + dir.Path()}), script, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng png = ReadIndexedPng(dir.File("fade.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.palette[100], (std::array<std::uint8_t, 3>{255, 0, 0}));  // the snake turns red
    Expected ex(kSeed);
    EXPECT_EQ(MatchFrame(png, ex, deathFrame, {}, false, plan), deathFrame);
    EXPECT_TRUE(ex->game.SnakeDead);
}

TEST(GameEndToEnd, EscDuringPlayHasNoFade) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const RunResult r =
        RunFizzlark(Args(5, {"--snapshot-dir=" + dir.Path()}),
                    "0 down Up\n" + std::to_string(kStartScreenMs + 100) + " down Esc\n" +
                        std::to_string(kStartScreenMs + 104) + " snap after\n" +
                        std::to_string(kStartScreenMs + 200) + " up Esc\n" +
                        std::to_string(kStartScreenMs + 2000) + " down N\n",
                    dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng png = ReadIndexedPng(dir.File("after.png"));
    ASSERT_TRUE(png.ok);
    // Right after Esc the prompt's fade-out has begun from the game's colours, not from red.
    EXPECT_NE(png.palette[64], (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_TRUE(HasFarewell(r.stdoutText));
}

TEST(GameEndToEnd, AltXAtTheStartScreenAndDuringPlay) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"start screen", AltX(kStartScreenMs)},
        {"playing", "0 down Up\n" + std::to_string(kStartScreenMs + 100) + " down RAlt\n" +
                        std::to_string(kStartScreenMs + 100) + " down X\n"},
        {"window closed", std::to_string(kStartScreenMs + 50) + " close\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunResult r = RunFizzlark(Args(2), c.script, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.stderrText;
        EXPECT_TRUE(HasFarewell(r.stdoutText)) << c.name;
        EXPECT_NE(r.stdoutText.find("Fizzlark v.1.31"), std::string::npos);
    }
}

TEST(GameEndToEnd, AarghModeWobblesThePicture) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const RunResult r = RunFizzlark(
        Args(5, {"--snapshot-dir=" + dir.Path(), "aargh!"}),
        "0 down Up\n" + Snap(kStartScreenMs + 150, "wobble") + AltX(kStartScreenMs + 160),
        dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.stdoutText.find("Aargh!-mode activated"), std::string::npos);
    const IndexedPng png = ReadIndexedPng(dir.File("wobble.png"));
    ASSERT_TRUE(png.ok);
    Expected ex(5);
    const int frame = MatchFrame(png, ex, 200, {}, true);
    ASSERT_GT(frame, 0);
    // Rows are shifted: the picture is not the unshifted frame.
    EXPECT_GT(CountDifferences(png, ex->WorkScreen), 1000);
}

}  // namespace
}  // namespace e2e
