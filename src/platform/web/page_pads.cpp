// SPDX-License-Identifier: MIT
// platform/web/page_pads.cpp: the standard layout's buttons by number, and each pad's changes.
#include "platform/web/page_pads.h"

#include <algorithm>
#include <optional>

namespace platform::web {
namespace {

// The standard layout's buttons 0..16; its triggers (6, 7) have no key on the window's pads.
constexpr std::optional<PadButton> kStandard[] = {PadButton::A,
                                                  PadButton::B,
                                                  PadButton::X,
                                                  PadButton::Y,
                                                  PadButton::LeftShoulder,
                                                  PadButton::RightShoulder,
                                                  std::nullopt,
                                                  std::nullopt,
                                                  PadButton::Back,
                                                  PadButton::Start,
                                                  PadButton::LeftStick,
                                                  PadButton::RightStick,
                                                  PadButton::Up,
                                                  PadButton::Down,
                                                  PadButton::Left,
                                                  PadButton::Right,
                                                  PadButton::Guide};

// Matches on the pad's own index, since its place in the vector may differ between two looks. The
// pointer is into pads itself; null means no pad has that index.
const PagePad* Find(const std::vector<PagePad>& pads, int index) {
    const auto it = std::find_if(pads.begin(), pads.end(),
                                 [index](const PagePad& p) { return p.index == index; });
    return it == pads.end() ? nullptr : &*it;
}

}  // namespace

void PagePads::Update(const std::vector<PagePad>& pads, std::vector<std::uint8_t>& out) {
    // The pads that went away are found from the old look: the loop below goes over the present
    // ones and would not meet them.
    for (const PagePad& was : last_) {
        if (Find(pads, was.index) == nullptr) keys_.Release(was.index, out);
    }
    for (const PagePad& pad : pads) {
        const PagePad* before = Find(last_, pad.index);
        // A pad new to this look is compared with one at rest, so a button already down when it
        // appears counts as a press.
        const PagePad was = before ? *before : PagePad{pad.index, 0, 0, 0};
        for (std::size_t i = 0; i < std::size(kStandard); ++i) {
            const std::uint32_t bit = 1u << i;
            // With buttons 0b01 before and 0b10 now, the exclusive or is 0b11: A is released and B
            // pressed. A button held through both looks gives 0 and no call.
            if (kStandard[i] && ((pad.buttons ^ was.buttons) & bit) != 0)
                keys_.Button(pad.index, *kStandard[i], (pad.buttons & bit) != 0, out);
        }
        if (pad.x != was.x) keys_.StickX(pad.index, pad.x, out);
        if (pad.y != was.y) keys_.StickY(pad.index, pad.y, out);
    }
    // Replaced only after both loops have read the old look. ReleaseAll leaves it as it is, so a
    // button still held then shows no change here.
    last_ = pads;
}

// What is still held stays up until it is let go and pressed again, as in the window.
void PagePads::ReleaseAll(std::vector<std::uint8_t>& out) { keys_.ReleaseAll(out); }

}  // namespace platform::web
