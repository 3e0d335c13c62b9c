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
void PresentFrame(Program& p);
void DeathFade(Program& p);
std::string ScoreText(std::int16_t snakeLength);
void GlowScore(Program& p);

}  // namespace game
