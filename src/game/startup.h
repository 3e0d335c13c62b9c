// game/startup.h: the checks on the console before graphics, and the start-up picture.
#pragma once
#include <string>
#include "game/state.h"

namespace game {

inline constexpr const char* kPictureFileName = "fizzlark.002";
inline constexpr const char* kFontFileName = "fizzlark.003";

void StartupChecks(Program& p);
// True when Alt+X was seen; the caller then shuts down.
bool ShowIntroPicture(Program& p);
// The command-line word: its first 13 characters, a..z upper-cased, equal to "AARGH!".
bool IsAarghWord(const std::string& word);

}  // namespace game
