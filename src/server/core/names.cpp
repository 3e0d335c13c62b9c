// SPDX-License-Identifier: MIT
// server/core/names.cpp: a player's name as the game stores one: 1 to 11 characters of code page 437.
#include "server/core/names.h"

#include <unordered_map>

#include "platform/fonts/cp437.h"

namespace server {
namespace {

// One code point from UTF-8, or -1 for a malformed or overlong sequence.
long NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int extra = 0;
    long cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else return -1;
    // `i + extra` is the sequence's last byte, so this stops a cut-off one before `b` reads past
    // the end.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char n = b(i + static_cast<std::size_t>(k));
        if ((n & 0xC0) != 0x80) return -1;
        // Each following byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        cp = cp << 6 | (n & 0x3F);
    }
    // The least value that needs 0, 1, 2 or 3 following bytes; C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    // `i` moves only past a good sequence; after -1 it stands still, so the caller must stop.
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

std::optional<std::string> NameToCp437(std::string_view utf8, std::string& why) {
    static const std::unordered_map<char32_t, unsigned char> kCodes = [] {
        std::unordered_map<char32_t, unsigned char> m;
        // Codes below 32 and 127 are control characters on a keyboard: no name has them.
        for (int code = 32; code < 256; ++code)
            if (code != 127)
                m.emplace(platform::kCp437ToUnicode[static_cast<std::size_t>(code)],
                          static_cast<unsigned char>(code));
        return m;
    }();
    constexpr unsigned char kNoBreakSpace = 0xFF;
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = NextCodePoint(utf8, i);
        if (cp < 0) {
            why = "the name is not UTF-8";
            return std::nullopt;
        }
        const auto found = kCodes.find(static_cast<char32_t>(cp));
        if (found == kCodes.end()) {
            why = "the name has a character the game cannot show";
            return std::nullopt;
        }
        // A no-break space shows as a space: it is one, so no name differs by it alone.
        out += found->second == kNoBreakSpace ? ' ' : static_cast<char>(found->second);
        if (out.size() > 4 * kMaxNameLength) {
            why = "the name is longer than 11 characters";
            return std::nullopt;
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        why = "the name is empty";
        return std::nullopt;
    }
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > kMaxNameLength) {
        why = "the name is longer than 11 characters";
        return std::nullopt;
    }
    return out;
}

}  // namespace server
