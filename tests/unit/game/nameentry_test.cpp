// SPDX-License-Identifier: MIT
// The name entry's key table and editing rules.
#include <gtest/gtest.h>

#include "game/nameentry.h"

namespace game {
namespace {

TEST(NameEntry, KeyTableOrderAndCharacters) {
    std::string chars;
    for (const NameKey& k : NameKeyTable) chars += k.character;
    EXPECT_EQ(chars, std::string("qwertyuiopasdfghjklzxcvbnm -/0123456789,.\b"));
    EXPECT_EQ(NameKeyTable.front().code, 16);
    EXPECT_EQ(NameKeyTable[10].code, 30);     // a
    EXPECT_EQ(NameKeyTable[19].code, 44);     // z
    EXPECT_EQ(NameKeyTable[29].code, 11);     // 0
    EXPECT_EQ(NameKeyTable[30].code, 2);      // 1
    EXPECT_EQ(NameKeyTable.back().code, 14);  // Backspace last: it wins over a letter
}

TEST(NameEntry, ElevenCharactersAtMostAndErase) {
    struct Case {
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\b", ""},
        {"ab\b", "a"},
        {"abcdefghijklmn", "abcdefghijn"},  // 14 letters: the 14th replaces the 11th
        {"abcdefghijk\bx", "abcdefghijx"},  // with 11, erase then append again
        {"abcdefghijk\b\b", "abcdefghi"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const char* t = c.typed; *t; ++t) ApplyNameCharacter(name, *t);
        EXPECT_EQ(name, c.name) << c.typed;
    }
}

}  // namespace
}  // namespace game
