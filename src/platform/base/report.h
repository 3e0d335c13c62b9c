// SPDX-License-Identifier: MIT
// platform/base/report.h: the one way a message reaches stderr, as "fizzlark: <line>".
#pragma once
#include <string_view>

namespace platform {

// Errors and notices alike; the line carries no prefix and no newline of its own.
void Report(std::string_view line);

// The name in front of every line; "fizzlark" unless a program of its own sets another first.
void SetReportName(const char* name);

// Report, then end a program that has not started anything yet.
[[noreturn]] void RefuseToStart(std::string_view line, int exitCode = 64);

}  // namespace platform
