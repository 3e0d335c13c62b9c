// SPDX-License-Identifier: MIT
// platform/pc/script.cpp: reading input scripts line by line into timed events.
#include "platform/pc/script.h"

#include <cctype>
#include <cerrno>
#include <limits>

#include "platform/base/text.h"
#include "platform/pc/key_names.h"

namespace platform {
namespace {

// "120" or "12.5" milliseconds as microseconds; digits past the third decimal are dropped.
bool ParseTime(std::string_view s, std::uint64_t& us) {
    // "12.5" splits into 12 and "5", giving 12 * 1000 + 500 = 12500. With no dot, substr(0, npos)
    // takes the whole string.
    const auto dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    if (dot != std::string_view::npos && !AllDigits(fraction)) return false;
    // Keeps ms * 1000 within a tenth of the 64-bit range, so adding the microseconds cannot
    // overflow and later sums have room to spare.
    constexpr std::uint64_t kLimitMs = std::numeric_limits<std::uint64_t>::max() / 1000 / 10;
    std::uint64_t ms = 0;
    if (!ParseDecimal(whole, kLimitMs, ms)) return false;
    std::uint64_t micro = 0;
    // Always three rounds, so a short fraction is padded with zeros: "5" goes 5, 50, 500, while
    // "3456" stops at 345.
    for (std::size_t i = 0; i < 3; ++i) {
        micro =
            micro * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    us = ms * 1000 + micro;
    return true;
}

// Takes one or two hex digits in either case and no 0x prefix: "4b" is 4 * 16 + 11 = 75. The
// length check keeps the value within 255, so the final cast loses nothing.
bool ParseHexByte(std::string_view s, std::uint8_t& byte) {
    if (s.empty() || s.size() > 2) return false;
    unsigned value = 0;
    for (char c : s) {
        // The cast matters: tolower is undefined for a negative char other than EOF.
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

// With dots and slashes ruled out, a name cannot lead into another directory or bring its own
// extension.
bool ValidSnapName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Splits a line into words; a word starting with '#' begins a comment, except the key of a
// down or up event, where "#N" is a scan code.
std::vector<std::string_view> Words(std::string_view line) {
    // The words are views into the line's text and must not outlive it.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        const std::string_view word = line.substr(i, end - i);
        // True only for the third word. "120 down #75" gives three words, but "120 down #note"
        // gives two, so the missing key is reported later.
        const bool keyPosition =
            words.size() == 2 && (EqualNoCase(words[1], "down") || EqualNoCase(words[1], "up"));
        if (word[0] == '#' && !(keyPosition && AllDigits(word.substr(1)))) break;
        words.push_back(word);
        i = end;
    }
    return words;
}

// On a bad line: false with error "FILE:LINE: message".
bool ParseLines(std::string_view text, const std::string& fileName, Script& script,
                std::string& error) {
    script.events.clear();
    // Equal times are allowed, so several events can share a moment; they stay in file order.
    std::uint64_t lastTime = 0;
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int lineNumber = lines.Number();

        // "message 'quoted' rest" on one line after FILE:LINE.
        auto fail = [&](std::string_view message, std::string_view quoted = {},
                        std::string_view rest = {}) {
            error = fileName;
            error += ':';
            error += std::to_string(lineNumber);
            error += ": ";
            error += message;
            // An empty quoted part leaves out the quotes as well. An empty message lets the quoted
            // word come first, as in "keys.txt:3: 'down' takes one key".
            if (!quoted.empty()) {
                error += '\'';
                error += quoted;
                error += '\'';
            }
            error += rest;
            return false;
        };
        if (line.find('\0') != std::string_view::npos) return fail("NUL byte in line");
        const std::vector<std::string_view> words = Words(line);
        // Blank lines and lines with only a comment yield no words, yet still count in the line
        // numbers.
        if (words.empty()) continue;

        ScriptEvent event;
        event.line = lineNumber;
        if (!ParseTime(words[0], event.timeUs)) {
            return fail("bad time ", words[0], " (milliseconds, e.g. 120 or 12.5)");
        }
        if (event.timeUs < lastTime) return fail("time goes backwards");
        lastTime = event.timeUs;
        if (words.size() < 2) return fail("missing action after the time");
        const std::string_view action = words[1];
        // Cannot wrap below zero, because lines with fewer than two words have been turned away
        // above.
        const std::size_t arguments = words.size() - 2;

        if (EqualNoCase(action, "down") || EqualNoCase(action, "up")) {
            // This count check also guards the read of words[2] below.
            if (arguments != 1) return fail("", action, " takes one key");
            if (!KeyNameBytes(words[2], event.bytes)) {
                return fail("unknown key ", words[2]);
            }
            // Only the last byte gets the break bit, so an E0 prefix stays as it is: "up Up" gives
            // E0 C8. back() is valid because KeyNameBytes leaves at least one byte when it
            // succeeds.
            if (EqualNoCase(action, "up")) event.bytes.back() |= 0x80;
            event.action = ScriptAction::Bytes;
        } else if (EqualNoCase(action, "bytes")) {
            // The bytes are delivered as written, with no check that they form whole make or break
            // codes, so a script can send sequences that no key name covers.
            if (arguments == 0) return fail("'bytes' needs at least one hex byte");
            for (std::size_t i = 2; i < words.size(); ++i) {
                std::uint8_t byte = 0;
                if (!ParseHexByte(words[i], byte)) {
                    return fail("bad hex byte ", words[i]);
                }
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
        // Reached only when the whole line was accepted. Events from earlier lines stay in script
        // if a later line fails.
        script.events.push_back(std::move(event));
    }
    return true;
}

}  // namespace

Result<Script> ParseScript(std::string_view text, const std::string& fileName) {
    Script script;
    std::string error;
    // Drops a partly filled script, so the caller gets either all events or just the error for the
    // first bad line.
    if (!ParseLines(text, fileName, script, error)) return Error{EINVAL, error};
    return script;
}

}  // namespace platform
