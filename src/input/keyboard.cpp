// SPDX-License-Identifier: MIT
// input/keyboard.cpp: installing and removing the handler, and what it does with each byte.
#include "input/keyboard.h"

namespace input {

void KeyboardHandler(KeyTable& keys, std::uint8_t byte) {
    // A prefix byte (E0h, E1h) has bit 7 set, so it clears entry 96 or 97 like any break code.
    if (byte <= 0x7F) {
        keys.KeyDown[byte] = 1;
    } else {
        keys.KeyDown[byte & 0x7F] = 0;
    }
}

static void Hook(void* context, std::uint8_t byte) {
    KeyboardHandler(*static_cast<KeyTable*>(context), byte);
}

void InstallKeyboard(platform::Machine& machine, KeyTable& keys) {
    keys.KeyDown.fill(0);
    machine.HookKeyboard(&Hook, &keys);  // discards what was typed before
}

void RemoveKeyboard(platform::Machine& machine) { machine.UnhookKeyboard(); }

}  // namespace input
