// SPDX-License-Identifier: MIT
// sdl/x_errors.h: X protocol errors that must not end the game.
#pragma once

namespace platform::sdl {

// Keeps a late wake-up SDL sends to a window that has just closed from ending the program through
// Xlib's default error handler (exit 1 after the window closed cleanly). Other errors go to the
// handler that was in place. Call before SDL_Init: SDL restores what it found, then closes.
void TolerateLateWindowEvents();

}  // namespace platform::sdl
