// platform/sdl/scancode_map.h: what a PC keyboard sends in scan code set 1 for each key position.
#pragma once
#include <SDL_scancode.h>
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::sdl {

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
KeyBytes ScanCodeBytes(SDL_Scancode key, KeyAction action);

}  // namespace platform::sdl
