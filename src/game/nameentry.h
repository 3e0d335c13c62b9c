// SPDX-License-Identifier: MIT
// game/nameentry.h: the name screen after a top-ten result, typed on the key table.
#pragma once
#include "game/state.h"

namespace game {

struct NameKey {
    std::uint8_t code;
    char character;  // '\b' erases
};

// Scanned in this order; the last key held in it wins.
extern const std::array<NameKey, 42> NameKeyTable;

// True when Enter ended the entry (PlayerName holds the name); false for the quit keys.
bool EnterName(Program& p);
void DrawNameScreen(Program& p, const std::string& name);
// Appends, replaces the 11th character, or erases.
void ApplyNameCharacter(std::string& name, char character);

}  // namespace game
