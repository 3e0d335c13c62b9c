// SPDX-License-Identifier: MIT
// platform/sdl/key_events.cpp: make, typematic and break codes from window key events.
#include "platform/sdl/key_events.h"

namespace platform::sdl {

// F8 to F12 come back as a WindowKey or None and append nothing to out. Other keys below
// kHidUsages go to TranslateKeyEvent with held and out, and return None.
WindowKey TranslateKey(HeldKeys& held, SDL_Scancode key, bool pressed, bool repeat,
                       std::vector<std::uint8_t>& out) {
    if (key == SDL_SCANCODE_F9 || key == SDL_SCANCODE_F10) {
        if (!pressed) return WindowKey::None;
        return key == SDL_SCANCODE_F9 ? WindowKey::VolumeDown : WindowKey::VolumeUp;  // repeats too
    }
    // These act once per press: repeats are swallowed, so holding F11 does not flip fullscreen
    // back and forth.
    if (key == SDL_SCANCODE_F8 || key == SDL_SCANCODE_F11 || key == SDL_SCANCODE_F12) {
        if (!pressed || repeat) return WindowKey::None;
        return key == SDL_SCANCODE_F8    ? WindowKey::BoardAgain
               : key == SDL_SCANCODE_F11 ? WindowKey::ToggleFullscreen
                                         : WindowKey::Screenshot;
    }
    // SDL numbers its scancodes by USB HID usage, so after this range check a plain cast suffices.
    if (key < 0 || static_cast<std::size_t>(key) >= kHidUsages) return WindowKey::None;
    TranslateKeyEvent(held, static_cast<HidUsage>(key), pressed, repeat, out);
    return WindowKey::None;
}

void ReleaseAllKeys(HeldKeys& held, std::vector<std::uint8_t>& out) { ReleaseHeldKeys(held, out); }

}  // namespace platform::sdl
