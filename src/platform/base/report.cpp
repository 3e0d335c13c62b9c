// SPDX-License-Identifier: MIT
// platform/base/report.cpp: stderr lines with the program's name in front.
#include "platform/base/report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {
const char* reportName = "fizzlark";
}  // namespace

void SetReportName(const char* name) { reportName = name; }

void Report(std::string_view line) {
    std::string text = std::string(reportName) + ": ";
    // One line, whatever a file name or an argument holds: no line ends, no terminal controls.
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // C1 controls too: a terminal reading UTF-8 may take 0x80-0x9F as its own.
        text += byte < 0x20 || (byte >= 0x7F && byte <= 0x9F) ? '?' : c;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);  // one write, so lines never interleave
    std::fflush(stderr);
}

[[noreturn]] void RefuseToStart(std::string_view line, int exitCode) {
    Report(line);
    std::fflush(nullptr);
    std::exit(exitCode);
}

}  // namespace platform
