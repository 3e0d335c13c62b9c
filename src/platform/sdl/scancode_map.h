// SPDX-License-Identifier: MIT
// platform/sdl/scancode_map.h: SDL's key positions on the PC keyboard's set-1 table.
#pragma once
#include <SDL_scancode.h>
#include "platform/pc/pc_keyboard.h"

namespace platform::sdl {

using platform::KeyAction;
using platform::KeyBytes;

// SDL numbers its scancodes by USB HID usage, so the shared table answers for them.
KeyBytes ScanCodeBytes(SDL_Scancode key, KeyAction action);

}  // namespace platform::sdl
