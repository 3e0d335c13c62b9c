// SPDX-License-Identifier: MIT
// platform/config/gamepad.cpp: the controls held per pad, counted per key, and the quit combination.
#include "platform/config/gamepad.h"

#include <algorithm>

#include "platform/pc/key_names.h"

namespace platform {
namespace {

// Turns gamepad buttons and stick positions into the keyboard bytes a PC game reads. Button and
// Stick work out which controls a pad now holds and pass them to Set, which ignores unchanged
// states and looks up the keys through KeysOf. Key then counts presses across all pads and appends
// make or break bytes to the caller's vector. Release must run when a pad goes away, or its keys
// stay counted as down.
constexpr int kStickPress = 32768 / 3;    // deflection that presses a direction
constexpr int kStickRelease = 32768 / 4;  // and the one that lets it go again: no chatter

std::size_t Index(PadButton b) { return static_cast<std::size_t>(b); }

}  // namespace

// A name that is not known leaves an empty sequence, which Key ignores, so that control does
// nothing.
PadKeys::PadKeys(const PadMapping& mapping) {
    for (std::size_t i = 0; i < kPadButtons; ++i) {
        if (!mapping.keys[i].empty() && !KeyNameBytes(mapping.keys[i], make_[i])) make_[i].clear();
    }
}

std::vector<std::vector<std::uint8_t>> PadKeys::KeysOf(std::size_t control) const {
    if (control == kStartKey) return {make_[Index(PadButton::Start)]};
    // The raw Start button sends nothing; its key belongs to kStartKey, which Button can withhold.
    if (control == Index(PadButton::Start)) return {};
    if (control < kPadButtons) return {make_[control]};
    if (control < kQuitCombo) {
        // The order must match the offsets StickX and StickY add to kStickBase.
        constexpr PadButton kDirections[4] = {PadButton::Left, PadButton::Right, PadButton::Up,
                                              PadButton::Down};
        return {make_[Index(kDirections[control - kStickBase])]};
    }
    std::vector<std::uint8_t> alt, x;
    KeyNameBytes("Alt", alt);
    KeyNameBytes("X", x);
    return {alt, x};
}

// Two controls can share a key: with the pad's left button and the stick both held left, the make
// goes out once and the break waits for the second release.
void PadKeys::Key(const std::vector<std::uint8_t>& make, bool down,
                  std::vector<std::uint8_t>& out) {
    if (make.empty()) return;
    int& count = pressed_[make];
    if (down && count++ > 0) return;
    if (!down && (count == 0 || --count > 0)) return;
    out.insert(out.end(), make.begin(), make.end());
    // For example E0 48 is released as E0 C8.
    if (!down) out.back() |= 0x80;  // the break code; a gray key keeps its E0 first
}

void PadKeys::Set(int pad, std::size_t control, bool down, std::vector<std::uint8_t>& out) {
    Held& held = pads_[pad];
    if (held[control] == down) return;
    held[control] = down;
    auto keys = KeysOf(control);
    if (!down) std::reverse(keys.begin(), keys.end());  // Alt+X comes up X first
    for (const auto& make : keys) Key(make, down, out);
}

void PadKeys::Button(int pad, PadButton button, bool pressed, std::vector<std::uint8_t>& out) {
    if (button >= PadButton::Count) return;
    const bool backHeld = pads_[pad][Index(PadButton::Back)];
    Set(pad, Index(button), pressed, out);
    // With Back already held, Start adds to the quit combination without sending its own key.
    // Releasing Start lets its key go in either case.
    if (button == PadButton::Start) Set(pad, kStartKey, pressed && !backHeld, out);
    const Held& held = pads_[pad];
    Set(pad, kQuitCombo, held[Index(PadButton::Back)] && held[Index(PadButton::Start)], out);
}

// The threshold depends on the present state: 9000 does not press a direction (10,922 must be
// passed), but keeps one already held, which lets go at 8192.
void PadKeys::Stick(int pad, int value, std::size_t negative, std::size_t positive,
                    std::vector<std::uint8_t>& out) {
    const Held& held = pads_[pad];
    const bool minus = held[negative] ? value < -kStickRelease : value < -kStickPress;
    const bool plus = held[positive] ? value > kStickRelease : value > kStickPress;
    // What lets go goes first, so a flick from one side to the other never holds both.
    if (!minus) Set(pad, negative, false, out);
    if (!plus) Set(pad, positive, false, out);
    if (minus) Set(pad, negative, true, out);
    if (plus) Set(pad, positive, true, out);
}

void PadKeys::StickX(int pad, int value, std::vector<std::uint8_t>& out) {
    Stick(pad, value, kStickBase + 0, kStickBase + 1, out);
}

void PadKeys::StickY(int pad, int value, std::vector<std::uint8_t>& out) {
    Stick(pad, value, kStickBase + 2, kStickBase + 3, out);  // SDL's y grows downwards
}

// Set needs the pad's entry to find what is held, so the erase comes last. Keys another pad still
// holds stay down.
void PadKeys::Release(int pad, std::vector<std::uint8_t>& out) {
    const auto it = pads_.find(pad);
    if (it == pads_.end()) return;
    for (std::size_t c = it->second.size(); c-- > 0;) Set(pad, c, false, out);
    pads_.erase(pad);
}

// Starts again from begin() each time because Release erases the entry.
void PadKeys::ReleaseAll(std::vector<std::uint8_t>& out) {
    while (!pads_.empty()) Release(pads_.begin()->first, out);
}

}  // namespace platform
