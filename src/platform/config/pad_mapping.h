// SPDX-License-Identifier: MIT
// platform/config/pad_mapping.h: which key each gamepad button stands for, as the settings file holds it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The buttons in the order of SDL's game-controller buttons, so its numbers index them.
enum class PadButton : std::uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    Up,
    Down,
    Left,
    Right,
    Count
};
inline constexpr std::size_t kPadButtons = static_cast<std::size_t>(PadButton::Count);

// The key each button stands for, by its script name ("Enter", "Up", "#57"); empty: none.
// The left stick follows the d-pad's four keys.
struct PadMapping {
    std::array<std::string, kPadButtons> keys{};
    bool operator==(const PadMapping&) const = default;
};
inline PadMapping DefaultPadMapping() {
    PadMapping m;
    auto set = [&](PadButton b, const char* key) { m.keys[static_cast<std::size_t>(b)] = key; };
    set(PadButton::A, "Enter");
    set(PadButton::B, "Esc");
    set(PadButton::Start, "Up");
    set(PadButton::Up, "Up");
    set(PadButton::Down, "Down");
    set(PadButton::Left, "Left");
    set(PadButton::Right, "Right");
    return m;
}

// The settings name of a button ("a", "start", "up"...), and the button of a name.
inline constexpr std::string_view kPadButtonNames[kPadButtons] = {"a",
                                                                  "b",
                                                                  "x",
                                                                  "y",
                                                                  "back",
                                                                  "guide",
                                                                  "start",
                                                                  "leftstick",
                                                                  "rightstick",
                                                                  "leftshoulder",
                                                                  "rightshoulder",
                                                                  "up",
                                                                  "down",
                                                                  "left",
                                                                  "right"};
inline std::string_view PadButtonName(PadButton button) {
    return kPadButtonNames[static_cast<std::size_t>(button)];
}
inline bool PadButtonOfName(std::string_view name, PadButton& button) {
    for (std::size_t i = 0; i < kPadButtons; ++i) {
        if (kPadButtonNames[i] == name) {
            button = static_cast<PadButton>(i);
            return true;
        }
    }
    return false;
}

}  // namespace platform
