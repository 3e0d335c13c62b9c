// SPDX-License-Identifier: MIT
// gamepad_test.cpp: controller buttons and the stick as the keyboard bytes the game reads.
#include <gtest/gtest.h>

#include <functional>

#include "platform/config/gamepad.h"
#include "platform/config/settings.h"

namespace {

using platform::PadButton;
using platform::PadKeys;
using Bytes = std::vector<std::uint8_t>;

// Feeds button and stick events to PadKeys and compares the keyboard bytes that each one adds. A
// step pairs one event with the exact bytes expected, and the steps of a case run in order on one
// PadKeys, because what an event sends depends on what is already held. The bytes are PC scan
// codes: a make code on the press, the same code with its top bit set on the release (0x1C, then
// 0x9C), and 0xE0 in front of both for the gray keys.
struct Step {
    std::function<void(PadKeys&, Bytes&)> act;
    Bytes expect;
};

// Both helpers act for pad 0; the case with two pads calls Button itself with other numbers.
void Press(PadKeys& k, Bytes& out, PadButton b) { k.Button(0, b, true, out); }
void Lift(PadKeys& k, Bytes& out, PadButton b) { k.Button(0, b, false, out); }

// Back alone sends nothing, as it is half of a chord; with Start it makes Alt and X (0x38, 0x2D),
// released in reverse order (0xAD, 0xB8) when either button lifts. If Start came first, its Up has
// already gone out, so lifting Start has to release that key as well.
TEST(Gamepad, DefaultControlsSendTheirKeysOnceAndReleaseThemWhenTheLastLetsGo) {
    // A key goes down with its first holder and up with its last. The stick has two limits so that
    // it does not flutter around one: a third of 32767 is about 10922, so 10000 does nothing and
    // 11000 presses, while 9000 still holds because a quarter is about 8192. A swing across the
    // middle releases the old direction before it presses the new one, within a single event.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"A is Enter",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::A); }, {0x1C}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::A); }, {0x9C}}}},
        {"B is Esc",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::B); }, {0x01}},
          {[](auto& k, auto& o) { Press(k, o, PadButton::B); }, {}},  // no second make
          {[](auto& k, auto& o) { Lift(k, o, PadButton::B); }, {0x81}}}},
        {"Start is the gray Up",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::Start); }, {0xE0, 0x48}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::Start); }, {0xE0, 0xC8}}}},
        {"unmapped X",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::X); }, {}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::X); }, {}}}},
        {"d-pad and stick share Left",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::Left); }, {0xE0, 0x4B}},
          {[](auto& k, auto& o) { k.StickX(0, -30000, o); }, {}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::Left); }, {}},  // the stick still holds it
          {[](auto& k, auto& o) { k.StickX(0, 0, o); }, {0xE0, 0xCB}}}},
        {"stick: a third of the way presses, a quarter releases",
         {{[](auto& k, auto& o) { k.StickX(0, 10000, o); }, {}},
          {[](auto& k, auto& o) { k.StickX(0, 11000, o); }, {0xE0, 0x4D}},
          {[](auto& k, auto& o) { k.StickX(0, 9000, o); }, {}},
          {[](auto& k, auto& o) { k.StickX(0, -30000, o); }, {0xE0, 0xCD, 0xE0, 0x4B}},
          {[](auto& k, auto& o) { k.StickY(0, 32767, o); }, {0xE0, 0x50}},  // down is positive
          {[](auto& k, auto& o) { k.StickY(0, -32768, o); }, {0xE0, 0xD0, 0xE0, 0x48}}}},
        {"Back then Start is Alt+X, Start's Up held back",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::Back); }, {}},
          {[](auto& k, auto& o) { Press(k, o, PadButton::Start); }, {0x38, 0x2D}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::Back); }, {0xAD, 0xB8}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::Start); }, {}}}},
        {"Start then Back is Alt+X too",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::Start); }, {0xE0, 0x48}},
          {[](auto& k, auto& o) { Press(k, o, PadButton::Back); }, {0x38, 0x2D}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::Start); }, {0xE0, 0xC8, 0xAD, 0xB8}}}},
        {"a pad that goes away lets go of all it held",
         {{[](auto& k, auto& o) { Press(k, o, PadButton::A); }, {0x1C}},
          {[](auto& k, auto& o) { k.StickY(0, 20000, o); }, {0xE0, 0x50}},
          {[](auto& k, auto& o) { k.Release(0, o); }, {0xE0, 0xD0, 0x9C}},
          {[](auto& k, auto& o) { Lift(k, o, PadButton::A); }, {}}}},
        {"two pads on one key",
         {{[](auto& k, auto& o) { k.Button(1, PadButton::A, true, o); }, {0x1C}},
          {[](auto& k, auto& o) { k.Button(2, PadButton::A, true, o); }, {}},
          {[](auto& k, auto& o) { k.Release(1, o); }, {}},
          {[](auto& k, auto& o) { k.ReleaseAll(o); }, {0x9C}}}},
    };
    for (const auto& c : cases) {
        // Each case starts with a new PadKeys, so a key left held by one case cannot affect the
        // next.
        PadKeys keys(platform::DefaultPadMapping());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Emptied for every step, so an empty expectation means that this very event sent
            // nothing.
            Bytes out;
            c.steps[i].act(keys, out);
            EXPECT_EQ(out, c.steps[i].expect) << c.what << ", step " << i;
        }
    }
}

TEST(Gamepad, TheSettingsFileChangesTheMapping) {
    platform::Settings s;
    std::vector<std::string> warnings;
    // An empty value takes the key away from a button, and #75 gives the scan code as a number,
    // 0x4B. The two bad lines cost one warning each, with their line number, and the good lines
    // still count.
    platform::ParseSettings("pad_a = Space\npad_b =\npad_x = #75\npad_y = Wobble\npad_turbo = A\n",
                            "p.cfg", s, warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "p.cfg:4: pad_y = Wobble: not a key name such as Enter, Esc, Up or Space (ignored)");
    EXPECT_EQ(warnings[1], "p.cfg:5: unknown setting 'pad_turbo' (ignored)");
    PadKeys keys(s.pad);
    Bytes out;
    keys.Button(0, PadButton::A, true, out);
    keys.Button(0, PadButton::B, true, out);  // now nothing
    keys.Button(0, PadButton::X, true, out);
    // The three presses share one vector: Space for A, nothing for B, and 0x4B for X without the
    // 0xE0 that the default Left sends.
    EXPECT_EQ(out, (Bytes{0x39, 0x4B}));

    // Written and read back, the mapping stays.
    platform::Settings back;
    platform::ParseSettings(platform::FormatSettings(s), "f", back, warnings);
    EXPECT_EQ(back.pad, s.pad);
    // The list was not cleared, so a count that is still 2 shows that the written text was read
    // back without a new warning.
    EXPECT_EQ(warnings.size(), 2u);
}

}  // namespace
