// SPDX-License-Identifier: MIT
// platform/host/settings_file.h: finding, reading, first writing and safely rewriting the settings file.
#pragma once
#include <string>
#include "platform/base/result.h"
#include "platform/config/options.h"
#include "platform/config/settings.h"

namespace platform {

// $XDG_CONFIG_HOME/fizzlark/fizzlark.cfg, or ~/.config/... when that is unset or not absolute;
// empty without a home.
std::string DefaultSettingsPath(const char* xdgConfigHome, const char* home);

// The window reads the default settings file, --config=FILE names one (also headless). A missing
// file is written with the defaults. Warnings go to stderr; nothing here keeps the game from
// starting. What the command line did not set is taken from the file.
void LoadSettings(Options& options);

// Writes the whole file next to the old one, then renames it over: never half a file.
// Fails with an errno and a one-line reason.
Result<void> SaveSettings(const std::string& path, const Settings& s);

// What the window ended with; only what changed since the start is written over the file.
struct WindowOutcome {
    bool fullscreen = false;
    int width = 0, height = 0;  // the windowed size (not the fullscreen one)
    unsigned volume = kMaxVolume;
};
Settings KeepWindowChanges(const Settings& file, const WindowOutcome& start,
                           const WindowOutcome& end);

// At the window's exit: writes the player's changes, if there are any, and says so on failure.
void SaveWindowChanges(const Options& options, const WindowOutcome& start,
                       const WindowOutcome& end);

}  // namespace platform
