// platform/sdl/key_events.cpp: make, typematic and break codes from window key events.
#include "platform/sdl/key_events.h"

#include "platform/sdl/scancode_map.h"

namespace platform::sdl {
namespace {
void Append(const KeyBytes& bytes, std::vector<std::uint8_t>& out) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace

WindowKey TranslateKey(HeldKeys& held, SDL_Scancode key, bool pressed, bool repeat,
                       std::vector<std::uint8_t>& out) {
    if (key == SDL_SCANCODE_F11 || key == SDL_SCANCODE_F12) {
        if (!pressed || repeat) return WindowKey::None;
        return key == SDL_SCANCODE_F11 ? WindowKey::ToggleFullscreen : WindowKey::Screenshot;
    }
    if (key < 0 || key >= SDL_NUM_SCANCODES) return WindowKey::None;
    const auto index = static_cast<std::size_t>(key);
    if (pressed) {
        const bool wasDown = held.down.test(index);
        held.down.set(index);
        Append(ScanCodeBytes(key, repeat && wasDown ? KeyAction::Repeat : KeyAction::Press), out);
    } else if (held.down.test(index)) {
        held.down.reset(index);
        Append(ScanCodeBytes(key, KeyAction::Release), out);
    }
    return WindowKey::None;
}

void ReleaseAllKeys(HeldKeys& held, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < held.down.size(); ++i) {
        if (!held.down.test(i)) continue;
        Append(ScanCodeBytes(static_cast<SDL_Scancode>(i), KeyAction::Release), out);
    }
    held.down.reset();
}

}  // namespace platform::sdl
