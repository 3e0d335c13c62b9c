// SPDX-License-Identifier: MIT
// platform/sdl/gamepads.h: SDL game controllers, hot-plugged, feeding the keyboard byte stream.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <map>
#include <vector>
#include "platform/config/gamepad.h"

namespace platform::sdl {

struct Gamepads {
    explicit Gamepads(const PadMapping& mapping) : keys(mapping) {}
    PadKeys keys;
    std::map<SDL_JoystickID, SDL_GameController*> open;
    bool up = false;  // the controller subsystem started
};

// Starts SDL's controller subsystem; the pads already plugged in arrive as added events.
void StartGamepads(Gamepads& pads);
// A controller event: opens, closes or translates it into out. False for any other event.
bool HandleGamepadEvent(Gamepads& pads, const SDL_Event& event, std::vector<std::uint8_t>& out);
void StopGamepads(Gamepads& pads);

}  // namespace platform::sdl
