// SPDX-License-Identifier: MIT
// game/fatal.h: the one way out after an input/output error on a data file.
#pragma once
#include <string_view>
#include "game/state.h"

namespace game {

// The exit code of a fatal error number: the number itself, unless the program also ends with
// that number for another reason (1, 12, 64, 69, 124, 130); those all end with kSharedExitCode,
// and the message keeps the real number.
inline constexpr int kSharedExitCode = 103;
int FatalExitCode(int error);

// Text mode, one line on the console and on stderr naming the number, what it means and the
// file's full path, keyboard unhooked, exit. reason, when given, replaces the error's own text.
[[noreturn]] void FatalIoError(Program& p, int error, std::string_view fileName,
                               std::string_view reason = {});

}  // namespace game
