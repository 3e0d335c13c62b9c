// SPDX-License-Identifier: MIT
// game/prompt.h: the speed keys, and the new-game prompt with the current speed's top ten.
#pragma once
#include "game/state.h"

namespace game {

void DrawSpeedLabel(Program& p, video::Screen screen);
void ReadSpeedKeys(Program& p);
void DrawPromptScreen(Program& p);
// True for a new game (after fading out); false for no (after fading out) or at once for Alt+X.
bool NewGamePrompt(Program& p);

}  // namespace game
