// SPDX-License-Identifier: MIT
// platform/sdl/gamepads.cpp: controller events by instance id; a pad pulled out lets go of its keys.
#include "platform/sdl/gamepads.h"

namespace platform::sdl {

// Opens controllers as they are plugged in and turns their buttons and left stick into keyboard
// bytes. HandleGamepadEvent files each opened pad under its instance id, the id that later events
// carry, and hands the input to keys, which appends to out. StopGamepads closes what is still open
// before it shuts the subsystem down.
void StartGamepads(Gamepads& pads) {
    pads.up = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;  // no pads: the keyboard still plays
}

bool HandleGamepadEvent(Gamepads& pads, const SDL_Event& event, std::vector<std::uint8_t>& out) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
            if (pad == nullptr) return true;
            // An added event carries a device index, unlike the other events, so the instance id
            // has to be asked of the opened pad.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (pads.open.count(id) != 0) {
                SDL_GameControllerClose(pad);  // opened already: SDL counts the references
            } else {
                pads.open[id] = pad;
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto it = pads.open.find(event.cdevice.which);
            // Comes before the pad is forgotten and does not depend on it being found in the map.
            pads.keys.Release(event.cdevice.which, out);
            if (it != pads.open.end()) {
                SDL_GameControllerClose(it->second);
                pads.open.erase(it);
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Buttons outside the known range are dropped before the cast, yet still count as
            // handled.
            if (event.cbutton.button < kPadButtons) {
                pads.keys.Button(event.cbutton.which, static_cast<PadButton>(event.cbutton.button),
                                 event.type == SDL_CONTROLLERBUTTONDOWN, out);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                pads.keys.StickX(event.caxis.which, event.caxis.value, out);
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                pads.keys.StickY(event.caxis.which, event.caxis.value, out);
            return true;
        default: return false;
    }
}

void StopGamepads(Gamepads& pads) {
    for (const auto& [id, pad] : pads.open) SDL_GameControllerClose(pad);
    pads.open.clear();
    if (pads.up) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Cleared so that a second stop does not quit the subsystem again.
    pads.up = false;
}

}  // namespace platform::sdl
