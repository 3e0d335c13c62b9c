// SPDX-License-Identifier: MIT
// platform/config/gamepad.h: game controllers as a keyboard: each control sends the set-1 bytes of a key.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>
#include "platform/config/pad_mapping.h"

namespace platform {

// Turns controller events into keyboard bytes. Two controls on one key (the d-pad and the
// stick, or two pads) press it once and release it when the last lets go; Back and Start
// together are Alt+X.
class PadKeys {
public:
    explicit PadKeys(const PadMapping& mapping);

    void Button(int pad, PadButton button, bool pressed, std::vector<std::uint8_t>& out);
    // The left stick, -32768..32767 on each axis; past a third of the way it is a d-pad press.
    void StickX(int pad, int value, std::vector<std::uint8_t>& out);
    void StickY(int pad, int value, std::vector<std::uint8_t>& out);
    // The pad went away or the window lost the focus: everything it holds comes up.
    void Release(int pad, std::vector<std::uint8_t>& out);
    void ReleaseAll(std::vector<std::uint8_t>& out);

private:
    // One pad's held controls: its buttons, four stick directions, the Alt+X combo, and Start's
    // key (not sent when Start begins the combo, so the combo never starts a game first).
    static constexpr std::size_t kStickBase = kPadButtons;
    static constexpr std::size_t kQuitCombo = kPadButtons + 4;
    static constexpr std::size_t kStartKey = kPadButtons + 5;
    using Held = std::array<bool, kPadButtons + 6>;

    void Set(int pad, std::size_t control, bool down, std::vector<std::uint8_t>& out);
    void Key(const std::vector<std::uint8_t>& make, bool down, std::vector<std::uint8_t>& out);
    void Stick(int pad, int value, std::size_t negative, std::size_t positive,
               std::vector<std::uint8_t>& out);
    std::vector<std::vector<std::uint8_t>> KeysOf(std::size_t control) const;

    std::array<std::vector<std::uint8_t>, kPadButtons> make_{};  // empty: no key
    std::map<int, Held> pads_;
    std::map<std::vector<std::uint8_t>, int> pressed_;  // how many controls hold each key
};

}  // namespace platform
