// platform/options.h: the command line of the program, options first, then the game's words.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Options {
    bool headless = false;
    std::optional<std::uint64_t> seed;
    std::string script;                  // input script, empty: none
    std::string snapshotDir = ".";
    std::optional<std::uint64_t> maxTimeMs;  // headless default 600000
    std::size_t freeMemory = 600000;     // bytes free in the pool at start
    std::uint64_t vramCostUs = 4000;     // one whole-screen write into video memory
    std::string cdrom;                   // cue sheet, empty: no extension installed
    bool cdromDoorOpen = false;
    std::string cdLog;
    std::string audioOut;                // headless only
    bool fullscreen = false;
    unsigned scale = 0;                  // 0: pick one that fits the desktop
    bool noAspect = false;
    std::string gameDir;                 // empty: the default for the machine
    std::vector<std::string> words;      // what the game sees of its command line
};

// Parses argv. --help and --version print and exit 0; a bad command line prints one line on
// stderr and exits 64.
Options ParseOptions(int argc, char** argv);

}  // namespace platform
