// SPDX-License-Identifier: MIT
// game/startup.h: the checks on the console before graphics, and the start-up picture.
#pragma once
#include <string>
#include "facts/game_facts.h"
#include "game/state.h"

namespace game {

using facts::kFontFileName;
using facts::kPictureFileName;

void StartupChecks(Program& p);
// True when Alt+X was seen; the caller then shuts down.
bool ShowIntroPicture(Program& p);
// The command-line word: its first 13 characters, a..z upper-cased, equal to "AARGH!".
bool IsAarghWord(const std::string& word);

}  // namespace game
