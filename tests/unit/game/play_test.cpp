// SPDX-License-Identifier: MIT
// One game's rules: the score strip, the glow, growth and the trail, the wobble, the death fade.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "game/flow.h"
#include "game/play.h"

namespace game {
namespace {

using testing::ProgramFixture;

TEST(Play, ScoreStripText) {
    struct Case {
        std::int16_t length;
        const char* text;
    };
    const Case cases[] = {{0, "0000"},    {19, "0000"},    {20, "0000"},   {25, "0005"},
                          {1020, "1000"}, {10019, "9999"}, {12365, "1234"}};
    for (const Case& c : cases) EXPECT_EQ(ScoreText(c.length), c.text) << c.length;
}

TEST(Play, WobbleTableIsOneSinePeriodOfTen) {
    std::array<std::int16_t, 64> t{};
    FillWobbleTable(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[15], 10);
    EXPECT_EQ(t[47], -10);
    EXPECT_EQ(t[63], 0);
    EXPECT_EQ(t[5], 5);    // 4.79 rounds up
    EXPECT_EQ(t[31], 0);   // sin(3.1) = 0.04
    EXPECT_EQ(t[32], -1);  // sin(3.2) = -0.058 * 10 = -0.58
}

// The glow reads the pixels it has already replaced above and to the left.
TEST(Play, ScoreGlowSmearsInPlaceAndDarkens) {
    ProgramFixture f;
    std::uint8_t* s = f->WorkScreen;
    std::memset(s, 0, 64000);
    s[10 * 320 + 280] = 200;
    GlowScore(*f);
    auto at = [&](int x, int y) { return int(s[y * 320 + x]); };
    // Columns left to right, rows top to bottom; each value is the neighbours' mean less one.
    EXPECT_EQ(at(279, 10), 200 / 4 - 1);        // 49
    EXPECT_EQ(at(280, 9), 200 / 4 - 1);         // 49
    EXPECT_EQ(at(280, 10), (49 + 49) / 4 - 1);  // its own 200 does not count: 23
    EXPECT_EQ(at(279, 11), 49 / 4 - 1);         // 11
    EXPECT_EQ(at(280, 11), (23 + 11) / 4 - 1);  // 7
    EXPECT_EQ(at(281, 9), 49 / 4 - 1);          // 11
    EXPECT_EQ(at(281, 10), (11 + 23) / 4 - 1);  // 7
    EXPECT_EQ(at(280, 3), 0);                   // outside the glow's rows
    EXPECT_EQ(at(274, 10), 0);
}

TEST(Play, GrowthAndTrailShift) {
    ProgramFixture f;
    video::ClearScreen(*f.machine, f->BackScreen, 0);
    SetUpGame(*f);
    Game& g = f->game;
    g.Heading = 0.0f;  // straight down
    g.PillX = 30;
    g.PillY = 30;
    for (int frame = 1; frame <= 25; ++frame) {
        RunFrameSteps(*f);
        EXPECT_EQ(g.SnakeLength, std::min(frame, 20));
        EXPECT_FALSE(g.SnakeDead);
    }
    // Entry k was recorded k frames ago: the head moved one row per frame.
    for (int k = 0; k <= 20; ++k) {
        EXPECT_EQ(g.BodyTrail[static_cast<std::size_t>(k)].x, 160);
        EXPECT_EQ(g.BodyTrail[static_cast<std::size_t>(k)].y, 100 + 24 - k) << k;
    }
    EXPECT_DOUBLE_EQ(g.HeadY, 125.0);
    // Newest dots in 96..106, older ones in 64..95.
    EXPECT_EQ(f->WorkScreen[124 * 320 + 160], 96);
    EXPECT_EQ(f->WorkScreen[114 * 320 + 160], 106);
    EXPECT_EQ(f->WorkScreen[113 * 320 + 160], 75);
    EXPECT_EQ(f->WorkScreen[100 * 320 + 160], 0);  // erased tail
}

TEST(Play, GrowthStopsAtTheTrailsEnd) {
    ProgramFixture f;
    video::ClearScreen(*f.machine, f->BackScreen, 0);
    SetUpGame(*f);
    Game& g = f->game;
    g.SnakeLength = kMaxSnakeLength - 1;
    g.TargetLength = 65535;
    RunFrameSteps(*f);
    EXPECT_EQ(g.SnakeLength, kMaxSnakeLength);
    RunFrameSteps(*f);
    EXPECT_EQ(g.SnakeLength, kMaxSnakeLength);
}

TEST(Play, CollisionColours) {
    struct Case {
        std::uint8_t work, back;
        bool dead;
    };
    const Case cases[] = {{0, 0, false}, {96, 0, false}, {106, 31, false},
                          {64, 0, true}, {95, 0, true},  {130, 0, false},
                          {0, 32, true}, {0, 63, true},  {107, 64, false}};
    for (const Case& c : cases) {
        ProgramFixture f;
        video::ClearScreen(*f.machine, f->BackScreen, 0);
        SetUpGame(*f);
        Game& g = f->game;
        g.HeadX = 200.4;  // rounds to (200, 50)
        g.HeadY = 49.5;   // a tie goes to the even row
        g.PillX = 30;
        g.PillY = 150;
        f->BackScreen[50 * 320 + 200] = c.back;
        // The body is drawn after the restore of the strip only; keep WorkScreen's pixel.
        video::CopyScreen(*f.machine, f->BackScreen, f->WorkScreen);
        f->WorkScreen[50 * 320 + 200] = c.work;
        RunFrameSteps(*f);
        EXPECT_EQ(g.SnakeDead, c.dead) << int(c.work) << "/" << int(c.back);
    }
}

TEST(Play, BothArrowsCancelUpToRounding) {
    ProgramFixture f;
    video::ClearScreen(*f.machine, f->BackScreen, 0);
    SetUpGame(*f);
    f->keys.KeyDown[input::key::Left] = 1;
    f->keys.KeyDown[input::key::Right] = 1;
    f->game.Heading = 1.0f;
    f->game.PillX = 30;
    f->game.PillY = 150;
    RunFrameSteps(*f);
    const float expect = static_cast<float>(static_cast<float>(0.07L + 1.0f) - 0.07L);
    EXPECT_EQ(f->game.Heading, expect);
    EXPECT_NEAR(f->game.Heading, 1.0f, 1e-6);
}

TEST(Play, WobbleShiftsRowsAndKeepsUncoveredColumns) {
    ProgramFixture f;
    Program& p = *f;
    p.AarghMode = true;
    FillWobbleTable(p.WobbleTable);
    p.WobblePhase = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p.WorkScreen[y * 320 + x] = static_cast<std::uint8_t>(x & 0x7F);
    std::memset(p.WobbleScreen, 0xEE, 64000);
    PresentFrame(p);
    const std::uint8_t* v = f.machine->VideoMemory();
    // Row 0: shift 0, a plain copy. Row 15: right by 10. Row 47: left by 10.
    EXPECT_EQ(std::memcmp(v, p.WorkScreen, 320), 0);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(v[15 * 320 + x], 0xEE) << x;
    EXPECT_EQ(v[15 * 320 + 10], 0);
    EXPECT_EQ(v[15 * 320 + 319], (309 & 0x7F));
    EXPECT_EQ(v[47 * 320 + 0], 10);
    EXPECT_EQ(v[47 * 320 + 309], (319 & 0x7F));
    for (int x = 310; x < 320; ++x) EXPECT_EQ(v[47 * 320 + x], 0xEE) << x;
    EXPECT_EQ(p.WobblePhase, 1);
    // Next frame the wave has moved up a row: row 14 now has entry 15's shift.
    PresentFrame(p);
    EXPECT_EQ(v[14 * 320 + 10], 0);
    p.WobblePhase = 63;
    PresentFrame(p);
    EXPECT_EQ(p.WobblePhase, 0);
}

TEST(Play, DeathFadeEndsSnakeColoursBlackAndKeepsTheRest) {
    ProgramFixture f;
    for (int i = 0; i < 256; ++i)
        f.machine->SetDac(static_cast<std::uint8_t>(i),
                          {std::uint8_t(i % 64), std::uint8_t(30), std::uint8_t(63)});
    const std::uint64_t before = f.machine->NowUs();
    DeathFade(*f);
    EXPECT_EQ(f.machine->NowUs() - before, 128u * 5000u);
    for (int i = 0; i < 256; ++i) {
        const platform::Rgb c = f.machine->GetDac(static_cast<std::uint8_t>(i));
        if (i >= 64 && i <= 127) EXPECT_EQ(c, (platform::Rgb{0, 0, 0})) << i;
        else EXPECT_EQ(c, (platform::Rgb{std::uint8_t(i % 64), 30, 63})) << i;
    }
}

}  // namespace
}  // namespace game
