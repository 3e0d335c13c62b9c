// SPDX-License-Identifier: MIT
// platform/config/options.h: the command line of the program, options first, then the game's words.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "platform/config/settings.h"

namespace platform {

// The settings a player may keep in the file are the Settings part: the command line's where it
// gave them, else the file's (LoadSettings).
struct Options : Settings {
    bool headless = false;
    std::optional<std::uint64_t> seed;
    std::string script;  // input script, empty: none
    std::string snapshotDir = ".";
    std::optional<std::uint64_t> maxTimeMs;  // headless default 600000
    std::size_t freeMemory = 600000;         // bytes free in the pool at start
    std::uint64_t vramCostUs = 4000;         // one whole-screen write into video memory
    bool cdromDoorOpen = false;
    std::string cdLog;
    std::string audioOut;         // headless only
    std::string gameDir;          // empty: the default for the machine
    std::string config;           // --config=FILE; empty: the default settings file
    std::set<std::string> given;  // the options named on the command line
    // What LoadSettings found: the file the window keeps its changes in (empty: none), and
    // what that file held, so that only the player's own changes are written over it.
    std::string settingsFile;
    Settings fileSettings;
    // Each setting taken from that file, by name: where, "FILE:LINE: name = value", so that a
    // message about it names the line, not a command-line option the player never gave.
    std::map<std::string, std::string> settingOrigins;
    std::string record;  // replay file to write, empty: none
    std::string replay;  // replay file (or, in the window, address) to play back; empty: none
    std::optional<std::string> replayText;  // the replay itself when it was fetched from an address
    std::string replayFrom;   // where watching starts (game:N or a time), checked with the replay
    std::string replaySpeed;  // the watching speed, checked with the replay
    std::vector<std::string> words;  // what the game sees of its command line
};

// Parses argv. --help and --version print and exit 0; a bad command line prints one line on
// stderr and exits 64.
Options ParseOptions(int argc, char** argv);

}  // namespace platform
