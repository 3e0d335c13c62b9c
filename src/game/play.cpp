// SPDX-License-Identifier: MIT
// game/play.cpp: the rules and the frame loop of one game.
#include "game/play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/colours.h"
#include "game/pills.h"
#include "game/prompt.h"

namespace game {

// Runs one game. SetUpGame resets the shared Game state, PlayGame waits for the start key and then
// repeats three steps: RunFrameSteps draws into WorkScreen and moves the snake, PresentFrame shows
// the result, and a wait sets the pace. WorkScreen persists between frames, so each frame repairs
// only what changed, taking the pixels from BackScreen. The pixels also serve as the collision
// map, which ties the drawing order to the rules.
constexpr long double kTurnStep = 0.07L;  // radians per frame while an arrow is held

void SetUpGame(Program& p) {
    Game& g = p.game;
    g.HeadX = 160.0;
    g.HeadY = 100.0;
    g.SnakeLength = 0;
    // The snake starts at length 0 and gains one dot a frame up to this target. ScoreText
    // subtracts the same 20, so the initial growth scores nothing.
    g.TargetLength = 20;
    g.Drift = 0.0;
    // Filling the whole trail gives the entries beyond the current length a valid position, since
    // the tail erasure and NearTrail read one past it.
    std::fill(g.BodyTrail.begin(), g.BodyTrail.end(), TrailPoint{160, 100});
    g.Heading = static_cast<float>(static_cast<long double>(p.machine.Random(640)) / 100.0L);
    g.SnakeDead = false;
    g.scoreStrip.valid = false;  // a new game may stand on a new backdrop
    g.PillX = static_cast<std::uint16_t>(p.machine.Random(155) + 30);
    g.PillY = static_cast<std::uint16_t>(p.machine.Random(130) + 30);
    g.PillKind = static_cast<std::uint8_t>(p.machine.Random(10));
    SetPillPalette(p, g.PillKind);
}

// A length of 57 gives "0037", and anything below 20 gives "0000". NumberText returns at most four
// digits, so the padding count cannot go below zero.
std::string ScoreText(std::int16_t snakeLength) {
    const int n = snakeLength - 20;
    if (n < 0) return "0000";
    std::string digits = NumberText(static_cast<unsigned>(n));
    return std::string(4 - digits.size(), '0') + digits;
}

// Each pixel becomes the mean of its four neighbours less one, stopping at 0: 40, 40, 38 and 38
// give 38. It runs in place and reads rows 3 to 22, all inside the strip that DrawScoreStrip
// saves.
void GlowScore(Program& p) {
    std::uint8_t* s = p.WorkScreen;
    for (int x = 275; x <= 318; ++x)
        for (int y = 4; y <= 21; ++y) {
            const int o = y * video::kWidth + x;
            const unsigned v =
                (s[o + video::kWidth] + s[o - video::kWidth] + s[o + 1] + s[o - 1]) / 4;
            s[o] = static_cast<std::uint8_t>(v != 0 ? v - 1 : 0);
        }
}

// The five pixels of a dot, as offsets from its centre; none may leave the screen.
static constexpr int kDot[5] = {0, -video::kWidth, -1, 1, video::kWidth};
// Centres from here to kLastSafeCentre have all five pixels on the screen.
static constexpr int kFirstSafeCentre = video::kWidth;
static constexpr int kLastSafeCentre = static_cast<int>(video::kScreenBytes) - video::kWidth - 1;

static int DotCentre(const TrailPoint& t) {
    // The row is held to the last one because t.y could otherwise lead past the end of the screen.
    return (t.y < video::kHeight ? t.y : video::kHeight - 1) * video::kWidth + t.x;
}

static bool OnScreen(int offset) {
    return offset >= 0 && offset < static_cast<int>(video::kScreenBytes);
}

// A byte store may alias anything, so the screen, the trail and the count are held in locals.
static void PlotDots(std::uint8_t* screen, const TrailPoint* trail, int count) {
    // Dots go from head to tail, so where the snake crosses itself the older body colour covers
    // the neck colour and the collision test can see it. Dot 5 gets 64 + 5 + 32 = 101, and dot 40
    // gets 64 + 8 = 72.
    for (int k = 0; k < count; ++k) {
        const auto colour = static_cast<std::uint8_t>(kBodyFirst + k % kBandColours +
                                                      (k <= 10 ? kNeckFirst - kBodyFirst : 0));
        const int o = DotCentre(trail[k]);
        if (o >= kFirstSafeCentre && o <= kLastSafeCentre) {
            std::uint8_t* c = screen + o;
            c[0] = colour;
            c[-video::kWidth] = colour;
            c[-1] = colour;
            c[1] = colour;
            c[video::kWidth] = colour;
        } else {
            for (int d : kDot)
                if (OnScreen(o + d)) screen[o + d] = colour;
        }
    }
}

// Rows 0..24 from the backdrop with the score drawn and glowing; drawn again only when the
// score's text or style changes.
static void DrawScoreStrip(Program& p) {
    Game& g = p.game;
    ScoreStripCache& cache = g.scoreStrip;
    p.NumberText = ScoreText(g.SnakeLength);
    const std::uint8_t style = GameTextStyle(p);
    if (cache.valid && cache.text == p.NumberText && cache.style == style) {
        std::memcpy(p.WorkScreen, cache.pixels.data(), kScoreStripBytes);
        // Restores the cursor as DrawText left it, so later text lands in the same place whether
        // or not the strip came from the cache.
        p.text.CursorX = cache.cursorX;
        p.text.CursorY = cache.cursorY;
        return;
    }
    std::memcpy(p.WorkScreen, p.BackScreen, kScoreStripBytes);
    text::SetTextPos(p.text, static_cast<std::uint16_t>(300 - 6 * p.NumberText.size()), 5);
    text::DrawText(p.text, p.NumberText, style, p.WorkScreen);
    GlowScore(p);
    std::memcpy(cache.pixels.data(), p.WorkScreen, kScoreStripBytes);
    cache.text = p.NumberText;
    cache.style = style;
    cache.cursorX = p.text.CursorX;
    cache.cursorY = p.text.CursorY;
    cache.valid = true;
}

void RunFrameSteps(Program& p) { RunFrameSteps(p, FramePasses{DrawScoreStrip, PlotDots}); }

// The two passes can be swapped, but bodyDots must leave the body and neck colours in WorkScreen,
// because the collision test reads them right after it.
void RunFrameSteps(Program& p, const FramePasses& passes) {
    Game& g = p.game;
    passes.scoreStrip(p);

    // Eating comes before drawing, so the old pill is erased and its successor appears in the same
    // frame.
    if (PillEaten(g)) EatPill(p);
    DrawPill(p, g.PillX, g.PillY, p.WorkScreen);

    {  // the dot that just dropped off the tail
        // The entry at SnakeLength is the first one no longer drawn. Its pixels are restored
        // before the live dots are painted, which puts back any that a remaining dot shares.
        const int o = DotCentre(g.BodyTrail[static_cast<std::size_t>(g.SnakeLength)]);
        for (int d : kDot)
            if (OnScreen(o + d)) p.WorkScreen[o + d] = p.BackScreen[o + d];
    }

    passes.bodyDots(p.WorkScreen, g.BodyTrail.data(), g.SnakeLength);

    double hx = std::nearbyint(g.HeadX), hy = std::nearbyint(g.HeadY);
    if (hx < 0 || hx >= video::kWidth || hy < 0 || hy >= video::kHeight) {
        g.SnakeDead = true;  // off the screen is through a wall; keep the record on it
        hx = std::clamp(hx, 0.0, video::kWidth - 1.0);
        hy = std::clamp(hy, 0.0, video::kHeight - 1.0);
    } else {
        const int o = static_cast<int>(hy) * video::kWidth + static_cast<int>(hx);
        // Body hits are looked up in WorkScreen and walls in BackScreen, where no pill, score or
        // dot can hide them. Neck colours are not tested, so the 11 newest dots, which lie under
        // or close to the head, do not kill.
        const std::uint8_t body = p.WorkScreen[o], ground = p.BackScreen[o];
        if ((body >= kBodyFirst && body <= kBodyLast) ||
            (ground >= kWallFirst && ground <= kWallLast))
            g.SnakeDead = true;
    }

    if (g.SnakeLength < g.TargetLength && g.SnakeLength < kMaxSnakeLength) ++g.SnakeLength;

    // Shifts SnakeLength + 1 entries up by one, so BodyTrail needs room for SnakeLength + 2. The
    // ranges overlap, which is why this is memmove.
    std::memmove(&g.BodyTrail[1], &g.BodyTrail[0],
                 (static_cast<std::size_t>(g.SnakeLength) + 1) * sizeof(TrailPoint));
    g.BodyTrail[0] = TrailPoint{static_cast<std::uint16_t>(static_cast<int>(hx)),
                                static_cast<std::uint8_t>(static_cast<int>(hy))};

    const long double heading = g.Heading;
    // The step is one pixel long. Heading 0 points down the screen, and a growing heading swings
    // from there towards larger x, which is the snake's own left. The arrow keys below take effect
    // in the next frame's step.
    g.HeadX = static_cast<double>(g.HeadX + std::sin(heading));
    g.HeadY = static_cast<double>(g.HeadY + std::cos(heading));

    if (KeyDown(p, input::key::Left)) g.Heading = static_cast<float>(kTurnStep + g.Heading);
    if (KeyDown(p, input::key::Right)) g.Heading = static_cast<float>(g.Heading - kTurnStep);

    const long double r = p.machine.Random(3);
    const long double drift = g.Drift;
    // r is 0, 1 or 2, so the heading changes by plus drift, nothing or minus drift. With a drift
    // of 0 the random number is still drawn.
    g.Heading = static_cast<float>(g.Heading + drift - r * drift);
}

void PresentFrame(Program& p) {
    if (!p.AarghMode) {
        video::CopyScreen(p.machine, p.WorkScreen, p.machine.VideoMemory());
        return;
    }
    for (int y = 0; y < video::kHeight; ++y) {
        const int s = p.WobbleTable[(p.WobblePhase + y) % 64];
        std::uint8_t* dst = p.WobbleScreen + y * video::kWidth;
        const std::uint8_t* src = p.WorkScreen + y * video::kWidth;
        // A shift of 3 moves the row right and leaves its first three pixels as they were in
        // WobbleScreen; a shift of -3 moves it left and leaves the last three.
        if (s >= 0) std::memcpy(dst + s, src, static_cast<std::size_t>(video::kWidth - s));
        else std::memcpy(dst, src - s, static_cast<std::size_t>(video::kWidth + s));
    }
    p.WobblePhase = static_cast<std::uint8_t>(p.WobblePhase + 1 == 64 ? 0 : p.WobblePhase + 1);
    video::CopyScreen(p.machine, p.WobbleScreen, p.machine.VideoMemory());
}

// The first 64 steps bring every body and neck colour to full red from any start, so the second
// loop can count down from 63 without reading the palette. The two loops wait 640 ms in all.
void DeathFade(Program& p) {
    for (int step = 0; step < 64; ++step) {
        for (int c = kBodyFirst; c <= kNeckLast; ++c) {
            std::uint8_t r, g, b;
            video::GetPaletteEntry(p.machine, static_cast<std::uint8_t>(c), r, g, b);
            if (r < 63) ++r;
            if (g > 0) --g;
            if (b > 0) --b;
            video::SetPaletteEntry(p.machine, static_cast<std::uint8_t>(c), r, g, b);
        }
        p.machine.WaitMs(5);
    }
    for (int j = 0; j < 64; ++j) {
        for (int c = kBodyFirst; c <= kNeckLast; ++c)
            video::SetPaletteEntry(p.machine, static_cast<std::uint8_t>(c),
                                   static_cast<std::uint8_t>(63 - j), 0, 0);
        p.machine.WaitMs(5);
    }
}

static void DrawStartScreen(Program& p) {
    std::uint8_t* vram = p.machine.VideoMemory();
    video::PutPixel(p.rows, 160, 99, kBodyFirst, vram);
    video::PutPixel(p.rows, 160, 101, kBodyFirst, vram);
    video::HorizontalLine(159, 162, 100, kBodyFirst, vram);
    text::SetTextPos(p.text, 2, 2);
    text::SetTextColour(p.text, 0);
    text::DrawText(p.text, "Press up arrow to begin - esc to cancel", GameTextStyle(p), vram);
    DrawSpeedLabel(p, vram);
}

GameOutcome PlayGame(Program& p) {
    SetUpGame(p);
    DrawStartScreen(p);
    for (;;) {
        ReadSpeedKeys(p);
        if (QuitRequested(p)) return GameOutcome::QuitProgram;
        if (KeyDown(p, input::key::Up) || KeyDown(p, input::key::Esc)) break;
    }
    // Esc wins when both keys are held.
    if (KeyDown(p, input::key::Esc)) return GameOutcome::GameFinished;  // a cancelled start

    // RunFrameSteps redraws only the score strip, the pill and the dots, so the rest of the
    // backdrop has to be in WorkScreen beforehand.
    video::CopyScreen(p.machine, p.BackScreen, p.WorkScreen);
    do {
        RunFrameSteps(p);
        if (QuitRequested(p)) return GameOutcome::QuitProgram;
        PresentFrame(p);
        p.machine.WaitMs(2u * p.GameSpeed);
    } while (!KeyDown(p, input::key::Esc) && !p.game.SnakeDead);

    // Leaving with Esc skips the fade unless the snake died in that same frame; both ways count as
    // a finished game.
    if (p.game.SnakeDead) DeathFade(p);
    return GameOutcome::GameFinished;
}

}  // namespace game
