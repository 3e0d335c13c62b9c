// SPDX-License-Identifier: MIT
// platform/pc/key_names.cpp: the names scripts and the settings file give the keys.
#include "platform/pc/key_names.h"

#include "platform/base/text.h"

namespace platform {
namespace {

// Turns a key name into the bytes a set-1 keyboard sends when that key goes down. A name is either
// '#' with a decimal scan code, or an entry of a fixed table matched through EqualNoCase, where
// gray keys get an E0 in front. The output is emptied first and filled only on success, so a false
// return leaves it empty and a true one leaves one or two bytes, the make code last.
struct KeyName {
    const char* name;
    // Must stay below 0x80: the script reader makes the break code by setting bit 7 of the last
    // byte.
    std::uint8_t code;
    bool gray;  // sent with the E0 prefix
};

// Set-1 make codes of the keys a script can name.
constexpr KeyName kKeys[] = {
    {"Esc", 0x01, false},    {"1", 0x02, false},         {"2", 0x03, false},
    {"3", 0x04, false},      {"4", 0x05, false},         {"5", 0x06, false},
    {"6", 0x07, false},      {"7", 0x08, false},         {"8", 0x09, false},
    {"9", 0x0A, false},      {"0", 0x0B, false},         {"Minus", 0x0C, false},
    {"Equals", 0x0D, false}, {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"Q", 0x10, false},      {"W", 0x11, false},         {"E", 0x12, false},
    {"R", 0x13, false},      {"T", 0x14, false},         {"Y", 0x15, false},
    {"U", 0x16, false},      {"I", 0x17, false},         {"O", 0x18, false},
    {"P", 0x19, false},      {"Enter", 0x1C, false},     {"Ctrl", 0x1D, false},
    {"A", 0x1E, false},      {"S", 0x1F, false},         {"D", 0x20, false},
    {"F", 0x21, false},      {"G", 0x22, false},         {"H", 0x23, false},
    {"J", 0x24, false},      {"K", 0x25, false},         {"L", 0x26, false},
    {"LShift", 0x2A, false}, {"Z", 0x2C, false},         {"X", 0x2D, false},
    {"C", 0x2E, false},      {"V", 0x2F, false},         {"B", 0x30, false},
    {"N", 0x31, false},      {"M", 0x32, false},         {"Comma", 0x33, false},
    {"Period", 0x34, false}, {"Slash", 0x35, false},     {"RShift", 0x36, false},
    {"Alt", 0x38, false},    {"Space", 0x39, false},     {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false},     {"F2", 0x3C, false},        {"F3", 0x3D, false},
    {"F4", 0x3E, false},     {"F5", 0x3F, false},        {"F6", 0x40, false},
    {"F7", 0x41, false},     {"F8", 0x42, false},        {"F9", 0x43, false},
    {"F10", 0x44, false},    {"F11", 0x57, false},       {"F12", 0x58, false},
    {"Up", 0x48, true},      {"Down", 0x50, true},       {"Left", 0x4B, true},
    {"Right", 0x4D, true},   {"Kp8", 0x48, false},       {"Kp4", 0x4B, false},
    {"Kp6", 0x4D, false},    {"Kp2", 0x50, false},       {"RAlt", 0x38, true},
    {"RCtrl", 0x1D, true},   {"KpEnter", 0x1C, true},
};

}  // namespace

bool KeyNameBytes(std::string_view name, std::vector<std::uint8_t>& make) {
    make.clear();
    // A bare "#" is too short for this branch and fails in the table search. Digits without '#'
    // are key names: "1" gives 0x02, not scan code 1.
    if (name.size() > 1 && name[0] == '#') {
        const std::string_view digits = name.substr(1);
        std::uint64_t code = 0;
        // The limit of 127 keeps bit 7 free for the release. "#75" gives 0x4B, the same as "Kp4";
        // this form cannot name a gray key, as it adds no E0.
        if (digits.size() > 3 || !ParseDecimal(digits, 127, code)) return false;
        make.push_back(static_cast<std::uint8_t>(code));
        return true;
    }
    for (const KeyName& key : kKeys) {
        if (EqualNoCase(name, key.name)) {
            if (key.gray) make.push_back(0xE0);
            make.push_back(key.code);
            return true;
        }
    }
    return false;
}

}  // namespace platform
