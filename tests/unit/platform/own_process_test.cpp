// SPDX-License-Identifier: MIT
// The program started again with other arguments (a replay sought backward): they arrive as
// they were given, and the run that started it ends with its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/own_process.h"

namespace {

// Spaces, quotes, backslashes before a quote and at the end, nothing at all, a letter beyond
// ASCII: what a command line must carry through its quoting.
const std::vector<std::string> kOdd = {
    "two words", "a \"quote\"", "ends with \\", "C:\\a b\\", "\\\\\"", "", "f\xC3\xBCr"};

// Only ever run as the program started again: 7 when the arguments came whole.
TEST(OwnProcess, DISABLED_StartedAgain) {
    const auto args = platform::OwnArguments();
    if (!args || args->size() < kOdd.size()) std::exit(3);
    const std::vector<std::string> tail(args->end() - static_cast<std::ptrdiff_t>(kOdd.size()),
                                        args->end());
    std::exit(tail == kOdd ? 7 : 4);
}

TEST(OwnProcess, TheProgramStartsAgainWithTheArgumentsGivenAndEndsWithTheirCode) {
    const auto args = platform::OwnArguments();
    ASSERT_TRUE(args);
    ASSERT_FALSE(args->empty());
    std::vector<std::string> again = {args->front(),
                                      "--gtest_filter=OwnProcess.DISABLED_StartedAgain",
                                      "--gtest_also_run_disabled_tests"};
    again.insert(again.end(), kOdd.begin(), kOdd.end());
    EXPECT_EXIT(platform::ExecSelf(again), testing::ExitedWithCode(7), "");
}

}  // namespace
