// SPDX-License-Identifier: MIT
// window/text_keys_test.cpp: typed characters and key labels as the PC keys the game reads.
#include <gtest/gtest.h>

#include "platform/sdl/text_keys.h"

namespace {

using platform::sdl::KeyOfText;

// Checks the mapping from typed text and key labels to PC keys in two passes. A table of
// characters goes through KeyOfText, which reports whether a character can be typed and fills in a
// scancode and a shift flag. Direct calls then cover KeyOfLabel, TypesText and the UTF-8 decoding
// in Characters.
TEST(TextKeys, WhatTheNameEntryTakesIsTypedAndNothingElse) {
    const struct {
        char32_t c;
        bool typed;
        SDL_Scancode key;
        bool shift;
    } cases[] = {
        {U'a', true, SDL_SCANCODE_A, false},
        {U'z', true, SDL_SCANCODE_Z, false},
        {U'Z', true, SDL_SCANCODE_Z, true},
        {U'Y', true, SDL_SCANCODE_Y, true},
        {U'0', true, SDL_SCANCODE_0, false},
        {U'1', true, SDL_SCANCODE_1, false},
        {U'9', true, SDL_SCANCODE_9, false},
        {U'!', true, SDL_SCANCODE_1, true},
        {U' ', true, SDL_SCANCODE_SPACE, false},
        {U'-', true, SDL_SCANCODE_MINUS, false},
        {U'/', true, SDL_SCANCODE_SLASH, false},
        {U',', true, SDL_SCANCODE_COMMA, false},
        {U'.', true, SDL_SCANCODE_PERIOD, false},
        // The game's name entry has no key for these: they are not typed.
        {U'\u00E4', false, {}, false},
        {U'\u00EB', false, {}, false},
        {U'@', false, {}, false},
        {U'?', false, {}, false},
        {U'\u00DF', false, {}, false},
        {U'\b', false, {}, false},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a key or shift left by an earlier character cannot satisfy a
        // later one.
        SDL_Scancode key{};
        bool shift = false;
        EXPECT_EQ(KeyOfText(c.c, key, shift), c.typed) << static_cast<unsigned>(c.c);
        // For a refused character only the return value counts; the key and shift in its row are
        // placeholders.
        if (!c.typed) continue;
        EXPECT_EQ(key, c.key) << static_cast<unsigned>(c.c);
        EXPECT_EQ(shift, c.shift) << static_cast<unsigned>(c.c);
    }
}

TEST(TextKeys, LabelsGoToTheirLettersPlacesAndTextIsDecoded) {
    EXPECT_EQ(platform::sdl::KeyOfLabel(SDLK_y), SDL_SCANCODE_Y);
    EXPECT_EQ(platform::sdl::KeyOfLabel(SDLK_n), SDL_SCANCODE_N);
    // Only letter labels map to a place: Return and even the digit 1 give UNKNOWN.
    EXPECT_EQ(platform::sdl::KeyOfLabel(SDLK_RETURN), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(platform::sdl::KeyOfLabel(SDLK_1), SDL_SCANCODE_UNKNOWN);
    EXPECT_TRUE(platform::sdl::TypesText(SDLK_a));
    EXPECT_TRUE(platform::sdl::TypesText(0xE4));  // a German layout's key labelled with a-umlaut
    EXPECT_FALSE(platform::sdl::TypesText(SDLK_RETURN));
    EXPECT_FALSE(platform::sdl::TypesText(SDLK_BACKSPACE));
    EXPECT_FALSE(platform::sdl::TypesText(SDLK_LEFT));
    EXPECT_FALSE(platform::sdl::TypesText(SDLK_KP_1));
    // Sequences of one to four bytes: C3 AB gives 3 << 6 | 2B = EB.
    EXPECT_EQ(platform::sdl::Characters("Zo\xC3\xAB\xE2\x82\xAC\xF0\x9F\x98\x80"),
              (std::u32string{U'Z', U'o', U'\u00EB', U'\u20AC', U'\U0001F600'}));
    // A lead byte cut off by the end of the string becomes one U+FFFD.
    EXPECT_EQ(platform::sdl::Characters("a\xC3"), (std::u32string{U'a', U'\uFFFD'}));
    // The byte after a broken lead is decoded afresh, so the bracket survives.
    EXPECT_EQ(platform::sdl::Characters("\xC3(b"), (std::u32string{U'\uFFFD', U'(', U'b'}));
}

}  // namespace
