// SPDX-License-Identifier: MIT
// platform/pc/pc_keyboard.h: what a PC keyboard sends in scan code set 1 for each key position.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// A key position as a USB HID usage of the keyboard page (0x07). SDL's scancodes and the
// browser's KeyboardEvent.code both name these positions.
using HidUsage = std::uint16_t;
constexpr std::size_t kHidUsages = 256;

// A short run of bytes as the keyboard controller delivers them (Pause is the longest: 6).
struct KeyBytes {
    std::array<std::uint8_t, 6> bytes{};
    std::uint8_t count = 0;
    const std::uint8_t* begin() const { return bytes.data(); }
    const std::uint8_t* end() const { return bytes.data() + count; }
    bool empty() const { return count == 0; }
};

enum class KeyAction : std::uint8_t {
    Press,    // the key goes down
    Repeat,   // typematic repeat while it is held
    Release,  // the key comes up
};

// The set-1 bytes for a key of the US 104-key layout (plus the 102-key and Japanese extras), by
// position: E0 before the gray keys, Print Screen and Pause as a PC sends them with no modifier
// held. Keys a PC keyboard does not have give nothing.
KeyBytes PcKeyBytes(HidUsage key, KeyAction action);

// The position a KeyboardEvent.code names ("KeyA", "ArrowUp"...); 0 for one a PC lacks.
HidUsage HidUsageOfCode(std::string_view code);
// Every KeyboardEvent.code HidUsageOfCode knows.
std::vector<std::string_view> BrowserKeyCodes();

// Keys the controller has sent a make code for and no break code yet.
struct HeldKeys {
    std::bitset<kHidUsages> down;
};

// Appends what the keyboard sends for one key event: the make code on a press and again on
// each repeat, the break code on a release of a held key.
void TranslateKeyEvent(HeldKeys& held, HidUsage key, bool pressed, bool repeat,
                       std::vector<std::uint8_t>& out);
// The keyboard went elsewhere (focus lost): every held key comes up, so none stays stuck.
void ReleaseHeldKeys(HeldKeys& held, std::vector<std::uint8_t>& out);

}  // namespace platform
