// platform/script.cpp: reading input scripts line by line into timed events.
#include "platform/script.h"

#include <cctype>
#include <limits>

#include "platform/base/text.h"

namespace platform {
namespace {

// Turns the text of an input script into a list of timed events. ParseScript takes one line at a
// time, has Words cut it up, reads the first word with ParseTime and picks the action by the
// second. For "down" and "up", KeyNameBytes looks the key up in the table and gives its make
// bytes, and "up" then marks the last of them as a release. The first bad line ends the parse with
// a FILE:LINE message, and the events of the lines before it stay in the script.
struct KeyName {
    const char* name;
    std::uint8_t code;
    bool gray;  // sent with the E0 prefix
};

// Set-1 make codes of the keys a script can name.
constexpr KeyName kKeys[] = {
    {"Esc", 0x01, false},     {"1", 0x02, false},        {"2", 0x03, false},
    {"3", 0x04, false},       {"4", 0x05, false},        {"5", 0x06, false},
    {"6", 0x07, false},       {"7", 0x08, false},        {"8", 0x09, false},
    {"9", 0x0A, false},       {"0", 0x0B, false},        {"Minus", 0x0C, false},
    {"Equals", 0x0D, false},  {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"Q", 0x10, false},       {"W", 0x11, false},        {"E", 0x12, false},
    {"R", 0x13, false},       {"T", 0x14, false},        {"Y", 0x15, false},
    {"U", 0x16, false},       {"I", 0x17, false},        {"O", 0x18, false},
    {"P", 0x19, false},       {"Enter", 0x1C, false},    {"Ctrl", 0x1D, false},
    {"A", 0x1E, false},       {"S", 0x1F, false},        {"D", 0x20, false},
    {"F", 0x21, false},       {"G", 0x22, false},        {"H", 0x23, false},
    {"J", 0x24, false},       {"K", 0x25, false},        {"L", 0x26, false},
    {"LShift", 0x2A, false},  {"Z", 0x2C, false},        {"X", 0x2D, false},
    {"C", 0x2E, false},       {"V", 0x2F, false},        {"B", 0x30, false},
    {"N", 0x31, false},       {"M", 0x32, false},        {"Comma", 0x33, false},
    {"Period", 0x34, false},  {"Slash", 0x35, false},    {"RShift", 0x36, false},
    {"Alt", 0x38, false},     {"Space", 0x39, false},    {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false},      {"F2", 0x3C, false},       {"F3", 0x3D, false},
    {"F4", 0x3E, false},      {"F5", 0x3F, false},       {"F6", 0x40, false},
    {"F7", 0x41, false},      {"F8", 0x42, false},       {"F9", 0x43, false},
    {"F10", 0x44, false},     {"F11", 0x57, false},      {"F12", 0x58, false},
    {"Up", 0x48, true},       {"Down", 0x50, true},      {"Left", 0x4B, true},
    {"Right", 0x4D, true},    {"Kp8", 0x48, false},      {"Kp4", 0x4B, false},
    {"Kp6", 0x4D, false},     {"Kp2", 0x50, false},      {"RAlt", 0x38, true},
    {"RCtrl", 0x1D, true},    {"KpEnter", 0x1C, true},
};

// "120" or "12.5" milliseconds as microseconds; digits past the third decimal are dropped.
bool ParseTime(std::string_view s, std::uint64_t& us) {
    const auto dot = s.find('.');
    // Without a dot, find gives npos and substr(0, npos) takes the whole word, so "120" carries on
    // with an empty fraction.
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    // The loop below subtracts '0' unchecked, so the whole fraction is tested here, including
    // digits that are dropped later: "12.5001x" is refused, not cut short.
    if (dot != std::string_view::npos && !AllDigits(fraction)) return false;
    // The largest millisecond count is held to a tenth of what would fit, so ms * 1000 + micro
    // cannot overflow.
    constexpr std::uint64_t kLimitMs = std::numeric_limits<std::uint64_t>::max() / 1000 / 10;
    std::uint64_t ms = 0;
    if (!ParseDecimal(whole, kLimitMs, ms)) return false;
    std::uint64_t micro = 0;
    // Missing decimals count as zero: "12.5" goes 5, 50, 500 and ends as 12500 us, while "0.0625"
    // stops at 62 us.
    for (std::size_t i = 0; i < 3; ++i) {
        micro = micro * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    us = ms * 1000 + micro;
    return true;
}

// Takes one or two hex digits in either case, most significant first: "9C" is 9 * 16 + 12 = 156,
// and "f" alone is 15. A "0x" in front is refused. The byte is written only on success.
bool ParseHexByte(std::string_view s, std::uint8_t& byte) {
    if (s.empty() || s.size() > 2) return false;
    unsigned value = 0;
    for (char c : s) {
        // tolower is undefined for negative values, which a plain char above 0x7F may be, hence
        // the cast.
        const int lower = std::tolower(static_cast<unsigned char>(c));
        unsigned digit;
        if (lower >= '0' && lower <= '9') {
            digit = static_cast<unsigned>(lower - '0');
        } else if (lower >= 'a' && lower <= 'f') {
            digit = static_cast<unsigned>(lower - 'a' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    byte = static_cast<std::uint8_t>(value);
    return true;
}

// Compares with plain ASCII ranges, so the locale has no say. Dots, slashes and blanks are
// refused, which means a name can hold neither a path separator nor an extension.
bool ValidSnapName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Splits a line into words; a word starting with '#' begins a comment, except the key of a
// down or up event, where "#N" is a scan code.
std::vector<std::string_view> Words(std::string_view line) {
    // The words are views into the line, not copies, and are valid only as long as the script text
    // is.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Reached when blanks end the line; without it the line[i] tests would be followed by an
        // empty word.
        if (i >= line.size()) break;
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        const std::string_view word = line.substr(i, end - i);
        // Two words so far means that the third is being read, the place of the key. In "100 down
        // #30 # note" the "#30" is kept, and the next '#' comes fourth and starts a comment.
        const bool keyPosition = words.size() == 2 && (EqualNoCase(words[1], "down") ||
                                                       EqualNoCase(words[1], "up"));
        if (word[0] == '#' && !(keyPosition && AllDigits(word.substr(1)))) break;
        words.push_back(word);
        i = end;
    }
    return words;
}

}  // namespace

// Gives the bytes sent when the key goes down: "Up" is E0 48, "#30" is the single byte 1E. Names
// match in either case. On false the vector is left empty; on true it holds at least one byte,
// which ParseScript relies on.
bool KeyNameBytes(std::string_view name, std::vector<std::uint8_t>& make) {
    make.clear();
    if (name.size() > 1 && name[0] == '#') {
        const std::string_view digits = name.substr(1);
        std::uint64_t code = 0;
        // The ceiling of 127 keeps bit 7 free, since ParseScript sets that bit for a release.
        // Three digits at most, so "#0030" is refused though its value would fit.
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

bool ParseScript(std::string_view text, const std::string& fileName, Script& script,
                 std::string& error) {
    // Events from an earlier parse are dropped first, so the list never mixes two scripts.
    script.events.clear();
    std::uint64_t lastTime = 0;
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int lineNumber = lines.Number();

        // "message 'quoted' rest" on one line after FILE:LINE.
        auto fail = [&](std::string_view message, std::string_view quoted = {},
                        std::string_view rest = {}) {
            // Builds, for instance, "demo.txt:3: unknown key 'Foo'". It returns false so that a
            // check can report and leave the parse in one statement.
            error = fileName;
            error += ':';
            error += std::to_string(lineNumber);
            error += ": ";
            error += message;
            if (!quoted.empty()) {
                error += '\'';
                error += quoted;
                error += '\'';
            }
            error += rest;
            return false;
        };
        // Tested on the raw line before it is split, so a NUL inside a comment is refused too.
        if (line.find('\0') != std::string_view::npos) return fail("NUL byte in line");
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;

        ScriptEvent event;
        event.line = lineNumber;
        if (!ParseTime(words[0], event.timeUs)) {
            return fail("bad time ", words[0], " (milliseconds, e.g. 120 or 12.5)");
        }
        // Equal times pass, and such events keep the order of their lines.
        if (event.timeUs < lastTime) return fail("time goes backwards");
        lastTime = event.timeUs;
        if (words.size() < 2) return fail("missing action after the time");
        const std::string_view action = words[1];
        // Cannot wrap below zero, because lines with fewer than two words have returned above.
        const std::size_t arguments = words.size() - 2;

        if (EqualNoCase(action, "down") || EqualNoCase(action, "up")) {
            if (arguments != 1) return fail("", action, " takes one key");
            if (!KeyNameBytes(words[2], event.bytes)) {
                return fail("unknown key ", words[2]);
            }
            // Only the last byte gets the release bit, so an E0 prefix stays as it is: "up Up"
            // gives E0 C8.
            if (EqualNoCase(action, "up")) event.bytes.back() |= 0x80;
            event.action = ScriptAction::Bytes;
        } else if (EqualNoCase(action, "bytes")) {
            if (arguments == 0) return fail("'bytes' needs at least one hex byte");
            for (std::size_t i = 2; i < words.size(); ++i) {
                std::uint8_t byte = 0;
                if (!ParseHexByte(words[i], byte)) {
                    return fail("bad hex byte ", words[i]);
                }
                // Stored exactly as written, with no release bit added: a script using "bytes"
                // spells out its own prefixes and releases.
                event.bytes.push_back(byte);
            }
            event.action = ScriptAction::Bytes;
        } else if (EqualNoCase(action, "snap")) {
            if (arguments != 1) return fail("'snap' takes one name");
            if (!ValidSnapName(words[2])) {
                return fail("bad snap name ", words[2], " (letters, digits, _ and - only)");
            }
            event.name = std::string(words[2]);
            event.action = ScriptAction::Snap;
        } else if (EqualNoCase(action, "close")) {
            if (arguments != 0) return fail("'close' takes no arguments");
            event.action = ScriptAction::Close;
        } else {
            return fail("unknown action ", action);
        }
        // Reached only when the entire line was accepted, so a half-filled event never enters the
        // list.
        script.events.push_back(std::move(event));
    }
    return true;
}

}  // namespace platform
