// SPDX-License-Identifier: MIT
// fatal_test.cpp: the exit code an input/output error ends the program with.
#include <gtest/gtest.h>

#include "game/fatal.h"

namespace game {
namespace {

// The error number itself, unless the program's other exit codes use it: then 103, so that a
// failed save is never taken for short memory, a bad option or a time-out.
TEST(FatalExitCode, CollisionsWithTheProgramsOwnCodesBecome103) {
    const struct {
        int error, exit;
    } cases[] = {
        {1, 103}, {12, 103}, {64, 103}, {69, 103},  {124, 103}, {130, 103}, {2, 2},     {5, 5},
        {13, 13}, {21, 21},  {28, 28},  {100, 100}, {101, 101}, {102, 102}, {122, 122},
    };
    for (const auto& c : cases) EXPECT_EQ(FatalExitCode(c.error), c.exit) << c.error;
}

}  // namespace
}  // namespace game
