// SPDX-License-Identifier: MIT
// fuzz/fuzz_options.cpp: any words as the command line: parsed, or refused with one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config/options.h"

namespace {
struct Refused {
    int code;
};
}  // namespace

// The program's reporter, replaced here (its whole file, so the library's copy is not linked):
// a refusal comes back as an exception instead of ending the process.
namespace platform {
void Report(std::string_view line) {
    if (line.empty()) __builtin_trap();
}
[[noreturn]] void RefuseToStart(std::string_view line, int exitCode) {
    Report(line);
    throw Refused{exitCode};
}
}  // namespace platform

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Words split at NUL bytes, as argv arrives.
    std::vector<std::string> words = {"fizzlark"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    for (const std::string& w : words) {
        // -h, --help and --version end the process by design; --game-dir would make folders anywhere.
        if (w == "-h" || w.starts_with("--help") || w.starts_with("--version") ||
            w.starts_with("--game-dir") || w.starts_with("--config"))
            return 0;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        const platform::Options o =
            platform::ParseOptions(static_cast<int>(words.size()), argv.data());
        if (o.scale > 16 || o.freeMemory > (4u << 20)) __builtin_trap();
    } catch (const Refused& refused) {
        if (refused.code != 64) __builtin_trap();
    }
    return 0;
}
