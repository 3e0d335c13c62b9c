// SPDX-License-Identifier: MIT
// game/flow.h: the program's main sequence, the cycle of games and the farewell.
#pragma once
#include <array>
#include "game/state.h"

namespace game {

// 80 characters of code page 437 (254 is the small square).
inline constexpr char kCreditBanner[] =
    "  \xFE Fizzlark v.1.31 - a confused snake game - by the Fizzlark team 1996-2026 \xFE  ";
static_assert(sizeof kCreditBanner == 81, "the banner fills one 80-column line");
extern const std::array<const char*, 10> ExitMessages;

void FillWobbleTable(std::array<std::int16_t, 64>& table);
// The program's state as it is before the start-up checks: row tables, ROM fonts, the keyboard
// handler installed, the wobble table, the random generator seeded, game speed 2.
void InitProgram(Program& p);
// WorkScreen and BackScreen from the memory pool.
void AllocateScreens(Program& p);
[[noreturn]] void RunProgram(platform::Machine& machine);
[[noreturn]] void ShutDown(Program& p);

}  // namespace game
