// SPDX-License-Identifier: MIT
// platform/fonts/cp437.cpp: the code page 437 table and its UTF-8 conversion.
#include "platform/fonts/cp437.h"

namespace platform {

// cp437.txt holds the table as plain data, read here and by tools/make_fonts.py alike.
const std::array<char32_t, 256> kCp437ToUnicode = {
#include "platform/fonts/cp437.txt"
};

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (unsigned char c : cp437) {
        const char32_t u = kCp437ToUnicode[c];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace platform
