// game/fatal.h: the one way out after an input/output error on a data file.
#pragma once
#include <string_view>
#include "game/state.h"

namespace game {

// Text mode, one line on the console and on stderr, keyboard unhooked, exit with the number.
[[noreturn]] void FatalIoError(Program& p, int error, std::string_view fileName);

}  // namespace game
