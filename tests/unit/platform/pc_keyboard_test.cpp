// SPDX-License-Identifier: MIT
// unit/platform/pc_keyboard_test.cpp: the browser's key names on the PC keyboard's set-1 bytes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/key_names.h"
#include "platform/pc/pc_keyboard.h"

namespace {

using platform::HidUsageOfCode;
using platform::KeyAction;
using Bytes = std::vector<std::uint8_t>;

// Checks the way from a browser's key name to the bytes a PC keyboard would send: HidUsageOfCode
// turns the name into a usage number, and PcKeyBytes turns that into make or break bytes, with an
// empty result for a name that has no key. Of joins the two steps for the tables below, which
// compare the bytes with the script's key names, with fixed values and with one another. The last
// test goes through TranslateKeyEvent and ReleaseHeldKeys instead, which share a HeldKeys record
// of what is down.
Bytes Of(const std::string& code, KeyAction action) {
    const auto bytes = platform::PcKeyBytes(HidUsageOfCode(code), action);
    return Bytes(bytes.begin(), bytes.end());
}

// KeyboardEvent.code names the same positions the script's key names do.
TEST(PcKeyboard, BrowserCodesAgreeWithTheScriptKeyNames) {
    // Script name on the left, browser name on the right. Two tables answer for the same key, so a
    // change to one that the other does not follow shows up here.
    const std::map<std::string, std::string> names = {
        {"Esc", "Escape"},
        {"1", "Digit1"},
        {"9", "Digit9"},
        {"0", "Digit0"},
        {"Minus", "Minus"},
        {"Equals", "Equal"},
        {"Backspace", "Backspace"},
        {"Tab", "Tab"},
        {"Q", "KeyQ"},
        {"P", "KeyP"},
        {"Enter", "Enter"},
        {"Ctrl", "ControlLeft"},
        {"A", "KeyA"},
        {"L", "KeyL"},
        {"LShift", "ShiftLeft"},
        {"Z", "KeyZ"},
        {"M", "KeyM"},
        {"Comma", "Comma"},
        {"Period", "Period"},
        {"Slash", "Slash"},
        {"RShift", "ShiftRight"},
        {"Alt", "AltLeft"},
        {"Space", "Space"},
        {"CapsLock", "CapsLock"},
        {"F1", "F1"},
        {"F12", "F12"},
        {"Up", "ArrowUp"},
        {"Down", "ArrowDown"},
        {"Left", "ArrowLeft"},
        {"Right", "ArrowRight"},
        {"Kp8", "Numpad8"},
        {"Kp4", "Numpad4"},
        {"Kp6", "Numpad6"},
        {"Kp2", "Numpad2"},
        {"RAlt", "AltRight"},
        {"RCtrl", "ControlRight"},
        {"KpEnter", "NumpadEnter"},
    };
    for (const auto& [name, code] : names) {
        Bytes scripted;
        // Has to succeed before the comparison, or an unknown script name and an unknown browser
        // name could agree on no bytes.
        ASSERT_TRUE(platform::KeyNameBytes(name, scripted)) << name;
        EXPECT_EQ(Of(code, KeyAction::Press), scripted) << code;
    }
}

TEST(PcKeyboard, KeysOutsideTheScriptNames) {
    struct Case {
        const char* code;
        // The break code is the make code with the top bit set, 0x29 becoming 0xA9, while an E0
        // prefix stays as it is. PrintScreen comes up in reverse order, its 0x37 part before its
        // 0x2A part. Pause has an empty release because its press already carries the break bytes
        // 0x9D and 0xC5.
        Bytes make, brk;
    };
    const Case cases[] = {
        {"Backquote", {0x29}, {0xA9}},
        {"Backslash", {0x2B}, {0xAB}},
        {"IntlBackslash", {0x56}, {0xD6}},
        {"NumpadMultiply", {0x37}, {0xB7}},
        {"NumpadDivide", {0xE0, 0x35}, {0xE0, 0xB5}},
        {"Home", {0xE0, 0x47}, {0xE0, 0xC7}},
        {"Delete", {0xE0, 0x53}, {0xE0, 0xD3}},
        {"MetaLeft", {0xE0, 0x5B}, {0xE0, 0xDB}},
        {"OSRight", {0xE0, 0x5C}, {0xE0, 0xDC}},
        {"ContextMenu", {0xE0, 0x5D}, {0xE0, 0xDD}},
        {"IntlYen", {0x7D}, {0xFD}},
        {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        // No PC key, or not a name browsers give (they are case-sensitive).
        {"F13", {}, {}},
        {"AudioVolumeMute", {}, {}},
        {"keya", {}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Of(c.code, KeyAction::Press), c.make) << c.code;
        EXPECT_EQ(Of(c.code, KeyAction::Release), c.brk) << c.code;
    }
}

// The 104 keys of a US board by their browser names: 104 different make codes.
TEST(PcKeyboard, WholeUsLayoutByBrowserNames) {
    std::vector<std::string> codes;
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) {
        codes.push_back(std::string("Digit") + c);
        codes.push_back(std::string("Numpad") + c);
    }
    for (int f = 1; f <= 12; ++f) codes.push_back("F" + std::to_string(f));
    for (const char* c :
         {"Escape",       "Backquote",      "Minus",          "Equal",       "Backspace",
          "Tab",          "BracketLeft",    "BracketRight",   "Backslash",   "CapsLock",
          "Semicolon",    "Quote",          "Enter",          "ShiftLeft",   "Comma",
          "Period",       "Slash",          "ShiftRight",     "ControlLeft", "MetaLeft",
          "AltLeft",      "Space",          "AltRight",       "MetaRight",   "ContextMenu",
          "ControlRight", "PrintScreen",    "ScrollLock",     "Pause",       "Insert",
          "Home",         "PageUp",         "Delete",         "End",         "PageDown",
          "ArrowUp",      "ArrowLeft",      "ArrowDown",      "ArrowRight",  "NumLock",
          "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd",   "NumpadEnter",
          "NumpadDecimal"}) {
        codes.push_back(c);
    }
    // 26 letters, 10 digits, 10 keypad digits, 12 function keys and the 46 names listed above make
    // 104. The count guards the lists of this test, so that a name dropped by mistake does not
    // shrink the check.
    ASSERT_EQ(codes.size(), 104u);
    std::set<Bytes> makes;
    for (const auto& code : codes) {
        const Bytes make = Of(code, KeyAction::Press);
        ASSERT_FALSE(make.empty()) << code;
        // Whole sequences are compared, not last bytes: Enter is 1C and NumpadEnter is E0 1C,
        // which count as different.
        EXPECT_TRUE(makes.insert(make).second) << "shared code: " << code;
    }
}

// The page lets through exactly the names the table answers, so no PC key is lost in the page.
TEST(PcKeyboard, EveryOfferedBrowserCodeSendsBytes) {
    std::set<std::string_view> seen;
    for (std::string_view code : platform::BrowserKeyCodes()) {
        EXPECT_TRUE(seen.insert(code).second) << "offered twice: " << code;
        EXPECT_FALSE(Of(std::string(code), KeyAction::Press).empty()) << code;
    }
    // An empty list would pass the loop above without a single check; these three names make it
    // fail.
    EXPECT_TRUE(seen.contains("ArrowUp"));
    EXPECT_TRUE(seen.contains("AltLeft"));
    EXPECT_TRUE(seen.contains("Pause"));
}

TEST(PcKeyboard, HeldKeysRepeatAndComeUpOnce) {
    platform::HeldKeys held;
    Bytes out;
    const auto up = HidUsageOfCode("ArrowUp");
    const auto alt = HidUsageOfCode("AltLeft");
    platform::TranslateKeyEvent(held, up, true, false, out);
    platform::TranslateKeyEvent(held, up, true, true, out);   // typematic
    // Alt was not recorded as down, so its repeat counts as a first press: it sends 0x38 and
    // enters the record, which is why the release of all held keys below finds it.
    platform::TranslateKeyEvent(held, alt, true, true, out);  // a repeat never seen going down
    platform::TranslateKeyEvent(held, up, false, false, out);
    platform::TranslateKeyEvent(held, up, false, false, out);  // no second break
    // The arrow's make twice, Alt's make, then one break for the arrow. The second release of the
    // arrow adds nothing, as the first took it out of the record.
    EXPECT_EQ(out, (Bytes{0xE0, 0x48, 0xE0, 0x48, 0x38, 0xE0, 0xC8}));

    out.clear();
    platform::ReleaseHeldKeys(held, out);  // only Alt is still down
    EXPECT_EQ(out, (Bytes{0xB8}));
    out.clear();
    // ReleaseHeldKeys has emptied the record, so the late release finds no held key and sends no
    // second 0xB8; the same goes for the second ReleaseHeldKeys.
    platform::TranslateKeyEvent(held, alt, false, false, out);  // its real release comes later
    platform::ReleaseHeldKeys(held, out);
    EXPECT_EQ(out, Bytes{});
    platform::TranslateKeyEvent(held, 0x1000, true, false, out);  // off the page: ignored
    EXPECT_EQ(out, Bytes{});
}

}  // namespace
