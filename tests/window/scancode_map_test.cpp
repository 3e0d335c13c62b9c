// SPDX-License-Identifier: MIT
// window/scancode_map_test.cpp: the set-1 bytes the window's keyboard sends, key by key.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include <SDL_keyboard.h>

#include "platform/pc/key_names.h"
#include "platform/sdl/key_events.h"
#include "platform/sdl/scancode_map.h"

namespace {

using platform::sdl::KeyAction;
using platform::sdl::ScanCodeBytes;
using platform::sdl::TranslateKey;
using Bytes = std::vector<std::uint8_t>;

// Copies the result into a plain vector so that it can be compared with a braced byte list. An
// empty vector means the action sends nothing.
Bytes Of(SDL_Scancode key, KeyAction action) {
    const auto bytes = ScanCodeBytes(key, action);
    return Bytes(bytes.begin(), bytes.end());
}

// An empty list is an expectation too: that action must send no bytes at all, as for the release
// of Pause or either action of F13.
struct KeyCase {
    SDL_Scancode key;
    Bytes make, brk;
};

// For most rows the break is the make with bit 7 set in its last byte: Esc goes 01 to 81, and Up
// goes E0 48 to E0 C8 with the prefix left alone. The prefix is what tells a gray key from its
// twin, since keypad 8 is 48 without it.
TEST(ScanCodeMap, MakeAndBreakByPosition) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_1, {0x02}, {0x82}},
        {SDL_SCANCODE_0, {0x0B}, {0x8B}},
        {SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
        {SDL_SCANCODE_Q, {0x10}, {0x90}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
        {SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        {SDL_SCANCODE_BACKSLASH, {0x2B}, {0xAB}},
        {SDL_SCANCODE_X, {0x2D}, {0xAD}},
        {SDL_SCANCODE_SLASH, {0x35}, {0xB5}},
        {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
        {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
        {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        {SDL_SCANCODE_F10, {0x44}, {0xC4}},
        {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
        {SDL_SCANCODE_KP_4, {0x4B}, {0xCB}},
        {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
        {SDL_SCANCODE_F11, {0x57}, {0xD7}},
        {SDL_SCANCODE_F12, {0x58}, {0xD8}},
        // The gray keys: E0, then the code of the key they duplicate.
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
        {SDL_SCANCODE_RGUI, {0xE0, 0x5C}, {0xE0, 0xDC}},
        {SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
        // Print Screen inside a fake left Shift; Pause all at once on the press.
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        // Not on a PC keyboard.
        {SDL_SCANCODE_F13, {}, {}},
        {SDL_SCANCODE_MUTE, {}, {}},
    };
    // EXPECT rather than ASSERT, so one wrong key does not hide the others; the key's name in the
    // message tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(Of(c.key, KeyAction::Press), c.make) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(Of(c.key, KeyAction::Release), c.brk) << SDL_GetScancodeName(c.key);
    }
}

// A repeat sends the make code again, prefix included, but the two odd keys differ from their
// press: Print Screen leaves out the fake Shift (E0 2A) and repeats only E0 37, and Pause repeats
// nothing.
TEST(ScanCodeMap, TypematicRepeatsTheLastMakeCode) {
    EXPECT_EQ(Of(SDL_SCANCODE_A, KeyAction::Repeat), (Bytes{0x1E}));
    EXPECT_EQ(Of(SDL_SCANCODE_LEFT, KeyAction::Repeat), (Bytes{0xE0, 0x4B}));
    EXPECT_EQ(Of(SDL_SCANCODE_PRINTSCREEN, KeyAction::Repeat), (Bytes{0xE0, 0x37}));
    EXPECT_EQ(Of(SDL_SCANCODE_PAUSE, KeyAction::Repeat), Bytes{});
}

// The 104 keys of a US board, each its own make code, each break its make with bit 7 set.
TEST(ScanCodeMap, WholeUsLayoutHasOneCodePerKey) {
    std::vector<SDL_Scancode> keys;
    // Relies on SDL numbering these keys without a gap, as the USB keyboard usages do: 4 for A to
    // 99 for the keypad period gives 96 values.
    for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_KP_PERIOD; ++k) {
        keys.push_back(static_cast<SDL_Scancode>(k));  // letters .. keypad
    }
    // These nine lie above the range: the application key comes two after the keypad period, past
    // the extra ISO backslash key, which is left out, and the modifiers sit in a block of their
    // own.
    for (SDL_Scancode k : {SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT,
                           SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
                           SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI}) {
        keys.push_back(k);
    }
    std::erase(keys, SDL_SCANCODE_NONUSHASH);  // ISO only: shares the backslash position
    // 96 from the range, plus 9, less the ISO key makes 104. A wrong list would make the checks
    // below meaningless, so the test stops here.
    ASSERT_EQ(keys.size(), 104u);
    // Holds whole sequences, not last bytes, so Return (1C) and keypad Enter (E0 1C) count as
    // different codes.
    std::set<Bytes> makes;
    int sent = 0;
    for (SDL_Scancode key : keys) {
        const Bytes make = Of(key, KeyAction::Press);
        const Bytes brk = Of(key, KeyAction::Release);
        // Must stop the test on an empty code, because back() is called on it further down.
        ASSERT_FALSE(make.empty()) << SDL_GetScancodeName(key);
        EXPECT_TRUE(makes.insert(make).second) << "shared code: " << SDL_GetScancodeName(key);
        // These two must have unique make codes, but the bit 7 rule does not fit them: Pause has
        // no break, and Print Screen's break ends in AA, the fake Shift, while its make ends in
        // 37.
        if (key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
        ++sent;
        // Equal lengths also ensure that the break is not empty before its last byte is read.
        ASSERT_EQ(make.size(), brk.size()) << SDL_GetScancodeName(key);
        EXPECT_LT(make.back(), 0x80) << SDL_GetScancodeName(key);
        EXPECT_EQ(brk.back(), make.back() | 0x80) << SDL_GetScancodeName(key);
        // A code of two bytes may only be a prefixed one.
        if (make.size() == 2) {
            EXPECT_EQ(make[0], 0xE0) << SDL_GetScancodeName(key);
        }
    }
    // 104 less the two skipped above, which shows that both were in the list and all the others
    // went through the make and break checks.
    EXPECT_EQ(sent, 102);
}

// A script's key names and the window's keys must put the same bytes on the wire.
TEST(ScanCodeMap, AgreesWithTheScriptKeyNames) {
    // Plain "Ctrl" and "Alt" are the left keys, with the right ones named apart. "Up" is the gray
    // arrow and "Kp8" the keypad key, so the two must differ by the prefix.
    const std::map<std::string, SDL_Scancode> names = {
        {"Esc", SDL_SCANCODE_ESCAPE},
        {"1", SDL_SCANCODE_1},
        {"9", SDL_SCANCODE_9},
        {"0", SDL_SCANCODE_0},
        {"Minus", SDL_SCANCODE_MINUS},
        {"Equals", SDL_SCANCODE_EQUALS},
        {"Backspace", SDL_SCANCODE_BACKSPACE},
        {"Tab", SDL_SCANCODE_TAB},
        {"Q", SDL_SCANCODE_Q},
        {"P", SDL_SCANCODE_P},
        {"Enter", SDL_SCANCODE_RETURN},
        {"Ctrl", SDL_SCANCODE_LCTRL},
        {"A", SDL_SCANCODE_A},
        {"L", SDL_SCANCODE_L},
        {"LShift", SDL_SCANCODE_LSHIFT},
        {"Z", SDL_SCANCODE_Z},
        {"M", SDL_SCANCODE_M},
        {"Comma", SDL_SCANCODE_COMMA},
        {"Period", SDL_SCANCODE_PERIOD},
        {"Slash", SDL_SCANCODE_SLASH},
        {"RShift", SDL_SCANCODE_RSHIFT},
        {"Alt", SDL_SCANCODE_LALT},
        {"Space", SDL_SCANCODE_SPACE},
        {"CapsLock", SDL_SCANCODE_CAPSLOCK},
        {"F1", SDL_SCANCODE_F1},
        {"F12", SDL_SCANCODE_F12},
        {"Up", SDL_SCANCODE_UP},
        {"Down", SDL_SCANCODE_DOWN},
        {"Left", SDL_SCANCODE_LEFT},
        {"Right", SDL_SCANCODE_RIGHT},
        {"Kp8", SDL_SCANCODE_KP_8},
        {"Kp4", SDL_SCANCODE_KP_4},
        {"Kp6", SDL_SCANCODE_KP_6},
        {"Kp2", SDL_SCANCODE_KP_2},
        {"RAlt", SDL_SCANCODE_RALT},
        {"RCtrl", SDL_SCANCODE_RCTRL},
        {"KpEnter", SDL_SCANCODE_KP_ENTER},
    };
    for (const auto& [name, key] : names) {
        // New for each name, so that no bytes of the previous one can be left in it.
        Bytes scripted;
        ASSERT_TRUE(platform::KeyNameBytes(name, scripted)) << name;
        EXPECT_EQ(Of(key, KeyAction::Press), scripted) << name;
    }
}

// Window key events as the controller's stream.
TEST(KeyEvents, RepeatsReleasesAndWindowKeys) {
    // Carries which keys are down from one call to the next; the order of the calls below
    // therefore matters.
    platform::sdl::HeldKeys held;
    Bytes out;
    using platform::sdl::WindowKey;
    // The two flags are down and repeat: true, false is a first press, true, true a typematic one,
    // and false, false a release.
    EXPECT_EQ(TranslateKey(held, SDL_SCANCODE_UP, true, false, out), WindowKey::None);
    TranslateKey(held, SDL_SCANCODE_UP, true, true, out);  // typematic
    TranslateKey(held, SDL_SCANCODE_UP, false, false, out);
    TranslateKey(held, SDL_SCANCODE_UP, false, false, out);  // no second break
    TranslateKey(held, SDL_SCANCODE_B, false, false, out);   // never seen going down
    // Press, repeat and release give two bytes each. The second release of Up and the release of
    // B, which was not held, add nothing.
    EXPECT_EQ(out, (Bytes{0xE0, 0x48, 0xE0, 0x48, 0xE0, 0xC8}));

    // Emptied so that the last check speaks for F11 and F12 alone.
    out.clear();
    // The action comes with the first press only, so holding F11 does not flip the window back and
    // forth. Neither key puts bytes in the stream, though both have scan codes in the table above.
    EXPECT_EQ(TranslateKey(held, SDL_SCANCODE_F11, true, false, out), WindowKey::ToggleFullscreen);
    EXPECT_EQ(TranslateKey(held, SDL_SCANCODE_F11, true, true, out), WindowKey::None);
    EXPECT_EQ(TranslateKey(held, SDL_SCANCODE_F12, true, false, out), WindowKey::Screenshot);
    EXPECT_EQ(TranslateKey(held, SDL_SCANCODE_F12, false, false, out), WindowKey::None);
    EXPECT_EQ(out, Bytes{});
}

// Three keys go down, one of them with a prefix, and then all are released at once as when the
// window loses the focus.
TEST(KeyEvents, FocusLossBreaksEveryHeldKeyOnce) {
    platform::sdl::HeldKeys held;
    Bytes out;
    TranslateKey(held, SDL_SCANCODE_LALT, true, false, out);
    TranslateKey(held, SDL_SCANCODE_X, true, false, out);
    TranslateKey(held, SDL_SCANCODE_RCTRL, true, false, out);
    // Drops the make codes, leaving only what the release of all keys writes.
    out.clear();
    platform::sdl::ReleaseAllKeys(held, out);
    // A multiset leaves the order of the breaks open but still shows a key that was released
    // twice.
    std::multiset<Bytes> breaks;
    // Cuts the stream into codes: E0 takes the next byte with it, and any other byte stands alone.
    // B8 AD E0 9D becomes three entries.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0xE0) {
            breaks.insert({out[i], out[i + 1]});
            ++i;
        } else {
            breaks.insert({out[i]});
        }
    }
    EXPECT_EQ(breaks, (std::multiset<Bytes>{{0xB8}, {0xAD}, {0xE0, 0x9D}}));
    out.clear();
    // The keys were forgotten when they were released together, so neither the late release of X
    // nor a second release of all may send another break.
    TranslateKey(held, SDL_SCANCODE_X, false, false, out);  // its real release comes later
    platform::sdl::ReleaseAllKeys(held, out);
    EXPECT_EQ(out, Bytes{});
}

}  // namespace
