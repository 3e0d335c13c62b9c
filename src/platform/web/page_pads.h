// SPDX-License-Identifier: MIT
// platform/web/page_pads.h: the browser's gamepads, as the page saw them at a frame, to keyboard bytes.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/config/gamepad.h"

namespace platform::web {

// One pad as the Gamepad API's standard layout shows it: bit i of buttons is its button i,
// the left stick from -32767 to 32767 (down is positive, as on the window's pads).
struct PagePad {
    int index = 0;
    std::uint32_t buttons = 0;
    int x = 0, y = 0;
    bool operator==(const PagePad&) const = default;
};

// Compares each look at the page's pads with the one before: a change is a press or a release
// through the window's own mapping, and a pad no longer there lets go of all it held.
class PagePads {
public:
    explicit PagePads(const PadMapping& mapping) : keys_(mapping) {}
    void Update(const std::vector<PagePad>& pads, std::vector<std::uint8_t>& out);
    void ReleaseAll(std::vector<std::uint8_t>& out);

private:
    PadKeys keys_;
    std::vector<PagePad> last_;
};

}  // namespace platform::web
