// SPDX-License-Identifier: MIT
// input/keyboard.h: the key-state table and the handler that turns controller bytes into it.
#pragma once
#include <array>
#include <cstdint>
#include "platform/machine.h"

namespace input {

// Set-1 scan codes the game reads.
namespace key {
constexpr std::uint8_t Esc = 1, Digit1 = 2, Digit9 = 10, Digit0 = 11, Minus = 12, Backspace = 14,
                       Q = 16, Y = 21, P = 25, Enter = 28, A = 30, L = 38, LShift = 42, Z = 44,
                       X = 45, N = 49, M = 50, Comma = 51, Period = 52, Slash = 53, Alt = 56,
                       Space = 57, Up = 72, Left = 75, Right = 77;
}

struct KeyTable {
    std::array<std::uint8_t, 128> KeyDown{};  // 1 while the last code for the key was a make code
};

// The IRQ 1 handler: one byte from the controller's data port.
void KeyboardHandler(KeyTable& keys, std::uint8_t byte);

void InstallKeyboard(platform::Machine& machine, KeyTable& keys);
void RemoveKeyboard(platform::Machine& machine);

// One read of one entry: gives the machine its chance to deliver input first.
inline bool KeyDown(platform::Machine& machine, const KeyTable& keys, std::uint8_t code) {
    machine.PollKeyboard();
    return keys.KeyDown[code & 0x7F] != 0;
}

}  // namespace input
