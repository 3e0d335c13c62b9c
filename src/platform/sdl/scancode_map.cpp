// SPDX-License-Identifier: MIT
// platform/sdl/scancode_map.cpp: SDL scancodes are HID usages; anything past the table is no PC key.
#include "platform/sdl/scancode_map.h"

namespace platform::sdl {

static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_PAUSE == 0x48 &&
                  SDL_SCANCODE_INTERNATIONAL1 == 0x87 && SDL_SCANCODE_RGUI == 0xE7,
              "SDL scancodes follow the HID keyboard page");

KeyBytes ScanCodeBytes(SDL_Scancode key, KeyAction action) {
    if (key < 0 || static_cast<std::size_t>(key) >= kHidUsages) return {};
    return PcKeyBytes(static_cast<HidUsage>(key), action);
}

}  // namespace platform::sdl
