// SPDX-License-Identifier: MIT
// platform/sdl/key_events.h: SDL key events as the keyboard controller's byte stream.
#pragma once
#include <SDL_scancode.h>
#include <cstdint>
#include <vector>
#include "platform/pc/pc_keyboard.h"

namespace platform::sdl {

using platform::HeldKeys;

// F8 to F12 belong to the window (the game never reads them) and never reach the game.
enum class WindowKey : std::uint8_t {
    None,
    ToggleFullscreen,
    Screenshot,
    VolumeDown,
    VolumeUp,
    BoardAgain,  // the board's last verdict shown again
};

// Appends what the keyboard sends for one key event: the make code on a press and again on
// each repeat, the break code on a release of a held key.
WindowKey TranslateKey(HeldKeys& held, SDL_Scancode key, bool pressed, bool repeat,
                       std::vector<std::uint8_t>& out);
// The window lost the keyboard: every held key comes up, so none stays stuck.
void ReleaseAllKeys(HeldKeys& held, std::vector<std::uint8_t>& out);

}  // namespace platform::sdl
