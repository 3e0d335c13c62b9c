// SPDX-License-Identifier: MIT
// platform/host/game_paths.h: where the game's bare file names live: the game directory, the installed data.
#pragma once
#include <string>
#include "platform/base/result.h"

namespace platform {

struct GamePaths {
    std::string
        gameDir;  // absolute: the score file, screenshots, replays; pictures and fonts first
    std::string
        dataDir;  // the installed picture and font; empty for a binary that is not installed
};

// The game directory when --game-dir is not given: the current directory under --headless (no
// test touches a player's scores), else $XDG_DATA_HOME/fizzlark, or ~/.local/share/fizzlark when
// that is unset or not absolute. Empty when there is no home to put it in. On Windows
// xdgDataHome is %APPDATA% (the game directory is Fizzlark in it) and home is not asked.
std::string DefaultGameDirectory(bool headless, const char* xdgDataHome, const char* home);

// <prefix>/share/fizzlark for a binary at <prefix>/bin/fizzlark, when that folder exists; a binary
// anywhere else (a build tree) has none. On Windows the program's own folder, when the picture
// is there (an unpacked zip, an installed copy).
std::string InstalledDataDirectory(const std::string& binaryPath);

// The settings file when --config is not given: $XDG_CONFIG_HOME/fizzlark/fizzlark.cfg (or below
// ~/.config) on POSIX, %APPDATA%/Fizzlark/fizzlark.cfg on Windows. Empty when there is no home.
std::string UserSettingsPath();

// Creates the folder and any missing parents. Returns 0 or an errno.
[[nodiscard]] int MakeDirectories(const std::string& path);

// A name the game gives (no slash) is taken in the game directory; for reading, a file missing
// there is read from the installed data when that has it. Paths with a slash stay as they are.
std::string GameFilePath(const GamePaths& paths, const std::string& name, bool reading);

// Picks, creates and resolves the game directory for the options given, finds the installed
// data. Fails with an errno and a one-line reason.
[[nodiscard]] Result<GamePaths> SetUpGamePaths(bool headless, const std::string& gameDirOption);

}  // namespace platform
