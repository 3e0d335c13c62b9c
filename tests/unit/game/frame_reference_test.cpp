// SPDX-License-Identifier: MIT
// The frame's fast drawing passes against plain, unhurried versions of them kept here as the
// reference: long games played both ways must agree byte for byte, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixture.h"
#include "game/backdrop.h"
#include "game/flow.h"
#include "game/play.h"

namespace game {
namespace {

using testing::ProgramFixture;

// The two passes as first written: the strip redrawn every frame, every pixel of every dot
// checked. The rest of the frame is the game's own in both players.
void ReferenceScoreStrip(Program& p) {
    std::memcpy(p.WorkScreen, p.BackScreen, 8000);
    p.NumberText = ScoreText(p.game.SnakeLength);
    text::SetTextPos(p.text, static_cast<std::uint16_t>(300 - 6 * p.NumberText.size()), 5);
    text::DrawText(p.text, p.NumberText, GameTextStyle(p), p.WorkScreen);
    GlowScore(p);
}

void ReferenceBodyDots(std::uint8_t* screen, const TrailPoint* trail, int count) {
    constexpr int kDot[5] = {0, -video::kWidth, -1, 1, video::kWidth};
    for (int k = 0; k < count; ++k) {
        const auto colour = static_cast<std::uint8_t>(64 + (k % 32) + (k <= 10 ? 32 : 0));
        const TrailPoint& t = trail[k];
        const int o = (t.y < video::kHeight ? t.y : video::kHeight - 1) * video::kWidth + t.x;
        for (int d : kDot)
            if (o + d >= 0 && o + d < static_cast<int>(video::kScreenBytes)) screen[o + d] = colour;
    }
}

constexpr FramePasses kReferencePasses{ReferenceScoreStrip, ReferenceBodyDots};

struct Player {
    explicit Player(std::uint64_t seed) : f(Options(seed)) {
        Program& p = *f;
        f.machine->SetVideoMode(platform::VideoMode::Graphics);
        DrawBackdrop(p);
        video::CopyScreen(*f.machine, p.WorkScreen, p.BackScreen);
        SetUpGame(p);
    }
    static platform::Options Options(std::uint64_t seed) {
        platform::Options o = testing::HeadlessOptions();
        o.seed = seed;
        return o;
    }
    // The same outside interference for both players: steering, a pill put in the snake's
    // way now and then, and a snake that goes on after it dies.
    void Frame(int frame, bool reference) {
        Program& p = *f;
        Game& g = p.game;
        const int phase = (frame / 37) % 5;
        p.keys.KeyDown[input::key::Left] = phase == 1 || phase == 4;
        p.keys.KeyDown[input::key::Right] = phase == 2 || phase == 4;
        if (frame % 90 == 45) {
            g.PillX = static_cast<std::uint16_t>(std::clamp(static_cast<int>(g.HeadX) - 2, 0, 310));
            g.PillY = static_cast<std::uint16_t>(std::clamp(static_cast<int>(g.HeadY) - 4, 0, 185));
        }
        if (reference) RunFrameSteps(p, kReferencePasses);
        else RunFrameSteps(p);
        if (g.SnakeDead) {  // keep playing; a head off the screen comes back in from the far side
            g.SnakeDead = false;
            if (g.HeadX < -1.0 || g.HeadX > 321.0) g.HeadX = g.HeadX < 0 ? 319.0 : 0.0;
            if (g.HeadY < -1.0 || g.HeadY > 201.0) g.HeadY = g.HeadY < 0 ? 199.0 : 0.0;
        }
    }
    ProgramFixture f;
};

TEST(FrameReference, LongGamesAgreeByteForByte) {
    struct Case {
        std::uint64_t seed;
        int frames;
        std::uint16_t target;
        bool font;
    };
    const Case cases[] = {
        {1, 6000, 20, false},    // grows from the start size by eating; wraps through walls
        {2, 3000, 1500, false},  // a long snake from early on
        {3, 2000, 20000, true},  // very long; the score in the font file's glyphs
    };
    for (const Case& c : cases) {
        Player fast(c.seed), slow(c.seed);
        for (Player* pl : {&fast, &slow}) {
            Program& p = *pl->f;
            p.game.TargetLength = c.target;
            if (c.font) {
                p.text.FontData = pl->f.machine->TakeBlock(text::kFontBytes);
                for (std::size_t i = 0; i < text::kFontBytes; ++i)
                    p.text.FontData[i] = static_cast<std::uint8_t>(i * 37 + i / 16);
                p.FontLoaded = true;
            }
        }
        int scoreChanges = 0;
        std::string lastScore;
        for (int frame = 0; frame < c.frames; ++frame) {
            fast.Frame(frame, false);
            slow.Frame(frame, true);
            const Program& a = *fast.f;
            const Program& b = *slow.f;
            ASSERT_EQ(std::memcmp(a.WorkScreen, b.WorkScreen, video::kScreenBytes), 0)
                << "seed " << c.seed << " frame " << frame;
            ASSERT_EQ(a.NumberText, b.NumberText) << "frame " << frame;
            ASSERT_EQ(a.text.CursorX, b.text.CursorX) << "frame " << frame;
            ASSERT_EQ(a.text.CursorY, b.text.CursorY) << "frame " << frame;
            ASSERT_EQ(a.game.SnakeLength, b.game.SnakeLength) << "frame " << frame;
            ASSERT_EQ(a.game.HeadX, b.game.HeadX) << "frame " << frame;
            ASSERT_EQ(a.game.Heading, b.game.Heading) << "frame " << frame;
            scoreChanges += a.NumberText != lastScore;
            lastScore = a.NumberText;
        }
        // The games must have been long enough to show something: the score moved many times
        // and the snake got long.
        EXPECT_GT(scoreChanges, 20) << c.seed;
        EXPECT_GT(fast.f->game.SnakeLength, 1000) << c.seed;
    }
}

// A new game on another backdrop must not show the last game's strip.
TEST(FrameReference, NewGameDrawsTheStripAfresh) {
    Player fast(4), slow(4);
    for (int frame = 0; frame < 10; ++frame) {  // the score still reads 0000, as it will again
        fast.Frame(frame, false);
        slow.Frame(frame, true);
    }
    for (Player* pl : {&fast, &slow}) {
        Program& p = *pl->f;
        for (std::size_t i = 0; i < kScoreStripBytes; ++i)
            p.BackScreen[i] = static_cast<std::uint8_t>(i * 13);
        SetUpGame(p);
    }
    fast.Frame(0, false);
    slow.Frame(0, true);
    ASSERT_EQ(fast.f->NumberText, "0000");
    EXPECT_EQ(std::memcmp(fast.f->WorkScreen, slow.f->WorkScreen, kScoreStripBytes), 0);
}

}  // namespace
}  // namespace game
