// SPDX-License-Identifier: MIT
// server/store/name_key.cpp: the name as the board tells players apart, so names that look alike
// on it belong to one player.
#include "server/store/name_key.h"

namespace server {
namespace {

// One code point, or the byte itself (negated) where the UTF-8 is broken.
long Next(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return -static_cast<long>(c) - 1;
    }
    long cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) {
            ++i;
            return -static_cast<long>(c) - 1;
        }
        cp = cp << 6 | (n & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// The capitals the game's code page has (Latin-1's and a few Greek) and plain A to Z.
long Lower(long cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
    return cp;
}

void Append(std::string& out, long cp) {
    if (cp < 0) {
        out += static_cast<char>(-cp - 1);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string NameKey(std::string_view utf8) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = Next(utf8, i);
        if (cp == ' ' || cp == 0xA0) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        Append(out, Lower(cp));
    }
    return out;
}

}  // namespace server
