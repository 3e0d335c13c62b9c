// SPDX-License-Identifier: MIT
// sdl/text_keys.cpp: typed characters and key labels as the PC keys the game knows them by.
#include "platform/sdl/text_keys.h"

namespace platform::sdl {

// Maps what a player types or what a key is labelled to the US-layout keys that name entry and the
// Y/N prompts read. Characters splits UTF-8 text into code points, KeyOfText turns one such
// character into a key and its shift state, and KeyOfLabel and TypesText sort the keys themselves
// by label. Nothing is stored between calls. KeyOfText leaves key untouched when it returns false.
bool KeyOfText(char32_t c, SDL_Scancode& key, bool& shift) {
    shift = false;
    if (c >= U'A' && c <= U'Z') {
        shift = true;
        c = c - U'A' + U'a';
    }
    if (c >= U'a' && c <= U'z') {
        key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + static_cast<int>(c - U'a'));
        return true;
    }
    if (c >= U'1' && c <= U'9') {
        key = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + static_cast<int>(c - U'1'));
        return true;
    }
    switch (c) {
        case U'0': key = SDL_SCANCODE_0; return true;
        case U'!': key = SDL_SCANCODE_1, shift = true; return true;
        case U' ': key = SDL_SCANCODE_SPACE; return true;
        case U'-': key = SDL_SCANCODE_MINUS; return true;
        case U'/': key = SDL_SCANCODE_SLASH; return true;
        case U',': key = SDL_SCANCODE_COMMA; return true;
        case U'.': key = SDL_SCANCODE_PERIOD; return true;
        default: return false;
    }
}

SDL_Scancode KeyOfLabel(SDL_Keycode label) {
    if (label >= SDLK_a && label <= SDLK_z)
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (label - SDLK_a));
    return SDL_SCANCODE_UNKNOWN;
}

bool TypesText(SDL_Keycode label) {
    // SDL sets the scancode bit on keycodes that have no character, such as arrows and function
    // keys; Return, Tab and Escape fall below 0x20.
    return (label & SDLK_SCANCODE_MASK) == 0 && label >= 0x20 && label != SDLK_DELETE;
}

std::u32string Characters(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // Strips the length marker: a two-byte lead shifts 0xFF by 3 and keeps five bits, so C3 A9
        // gives 3, then 3 * 64 + 0x29 = U+00E9.
        char32_t c = length == 0 ? 0 : lead & (0xFFu >> (length + (length > 1)));
        bool good = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            good = (next >> 6) == 2;
            c = (c << 6) | (next & 0x3Fu);
        }
        out += good ? c : U'\uFFFD';
        // A damaged sequence advances by one byte, so reading resumes at the next byte and a valid
        // character there is kept.
        i += good ? length : 1;
    }
    return out;
}

}  // namespace platform::sdl
