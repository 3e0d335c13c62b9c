// platform/base/report.cpp: stderr lines with the program's name in front.
#include "platform/base/report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

void Report(std::string_view line) {
    std::string text = "fizzlark: ";
    text.append(line);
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
