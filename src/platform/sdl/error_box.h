// SPDX-License-Identifier: MIT
// sdl/error_box.h: the line that ends a windowed run, where a player without a terminal sees it.
#pragma once
#include <string_view>

namespace platform::sdl {

// Shows line (as stderr has it, after the program's name) in SDL's own message box and waits
// for it to be closed, when stderr is not a terminal: started from a menu, nobody reads stderr.
// Needs no window and no SDL_Init; without a display it shows nothing.
void ShowErrorBoxWithoutTerminal(std::string_view line);

}  // namespace platform::sdl
