// SPDX-License-Identifier: MIT
// sdl/text_keys.h: what the host's layout typed or labels, as the PC keys the game reads for it.
#pragma once
#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <string>
#include <string_view>

namespace platform::sdl {

// The PC key (by its place on a US keyboard) the game's name entry reads for one typed
// character, and whether Left Shift goes with it: only what the game takes (letters, digits,
// space, - / , . and !). False for anything else, which is then not typed.
bool KeyOfText(char32_t character, SDL_Scancode& key, bool& shift);

// The key a Y/N prompt reads for the key whose label is `label` on the player's layout: a letter
// goes to that letter's place; anything else stays where it is (SDL_SCANCODE_UNKNOWN).
SDL_Scancode KeyOfLabel(SDL_Keycode label);

// Whether a key with this label types text (and so waits for it) rather than acting itself.
bool TypesText(SDL_Keycode label);

// The characters of UTF-8 text, in order; a damaged sequence is U+FFFD.
std::u32string Characters(std::string_view utf8);

}  // namespace platform::sdl
