// SPDX-License-Identifier: MIT
// platform/config/settings.h: the player's settings file: name = value lines, read with warnings, written or rewritten.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "platform/config/pad_mapping.h"

namespace platform {

struct Settings {
    bool fullscreen = false;
    unsigned scale = 0;   // 0: the largest that fits the desktop
    int windowWidth = 0;  // 0: from the scale
    int windowHeight = 0;
    bool aspect = true;
    bool vsync = true;      // presents wait for the display's refresh
    std::string cdrom;      // cue sheet; empty: no disc
    unsigned volume = 100;  // music, 0..100
    PadMapping pad = DefaultPadMapping();
    std::string server;  // the board for ranked play; empty: none, nothing is sent
    bool operator==(const Settings&) const = default;
};

inline constexpr unsigned kMaxVolume = 100;
inline constexpr unsigned kMaxScale = 16;

// The smallest window that still shows the whole picture: 320 x 200, or 320 x 240 at 4:3.
inline int MinimumWindowHeight(bool aspect) { return aspect ? 240 : 200; }
inline constexpr int kMinimumWindowWidth = 320;

// The line number each setting was last taken from, by its name ("scale", "pad_a").
using SettingLines = std::map<std::string, int>;

// Reads what text sets over what s holds. A line that cannot be used adds one warning,
// "FILE:LINE: what is wrong", and leaves s as it was for that setting; the rest still counts.
// lines, when given, learns where each setting that counted came from.
// refused, when given, learns why each line that was not used was not, by its number.
using RefusedLines = std::map<int, std::string>;
void ParseSettings(std::string_view text, const std::string& fileName, Settings& s,
                   std::vector<std::string>& warnings, SettingLines* lines = nullptr,
                   RefusedLines* refused = nullptr);

// A setting's value as the file would hold it ("7", "960x720", "yes"); empty for an unknown name.
std::string FormatSetting(const Settings& s, std::string_view name);

// Every setting with a comment, as written on the first run.
std::string FormatSettings(const Settings& s);

// The player's file with s's values in it: only the lines whose values differ are rewritten,
// a setting the file lacks is added at its end, every other line and comment stays as written,
// and a line that was not used gets a comment above it that says why.
std::string RewriteSettings(std::string_view text, const Settings& s);

}  // namespace platform
