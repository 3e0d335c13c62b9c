// SPDX-License-Identifier: MIT
// game/play.h: one game: set-up, start screen, the frame loop and the death fade.
#pragma once
#include "game/state.h"

namespace game {

enum class GameOutcome { GameFinished, QuitProgram };

GameOutcome PlayGame(Program& p);

// The parts of one game, for tests and benchmarks.
void SetUpGame(Program& p);
// Steps 1 to 14 of one frame (everything before the quit test, the present and the wait).
void RunFrameSteps(Program& p);
// The two drawing passes a frame's speed rests on: the score strip, kept between frames while
// its text and style stay, and the body's dots, stored whole where all five pixels are on the
// screen. The tests run the same frame with plain versions of them.
struct FramePasses {
    void (*scoreStrip)(Program& p);  // rows 0..24 and p.NumberText, the text cursor after it
    void (*bodyDots)(std::uint8_t* screen, const TrailPoint* trail, int count);
};
void RunFrameSteps(Program& p, const FramePasses& passes);
void PresentFrame(Program& p);
void DeathFade(Program& p);
std::string ScoreText(std::int16_t snakeLength);
void GlowScore(Program& p);

}  // namespace game
