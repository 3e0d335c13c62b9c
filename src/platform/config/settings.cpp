// SPDX-License-Identifier: MIT
// platform/config/settings.cpp: parsing and writing the settings file's lines.
#include "platform/config/settings.h"

#include "platform/base/text.h"
#include "platform/config/http_address.h"
#include "platform/pc/key_names.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseBool(std::string_view v, bool& out) {
    for (std::string_view yes : {"yes", "true", "on", "1"}) {
        if (v == yes) return out = true, true;
    }
    for (std::string_view no : {"no", "false", "off", "0"}) {
        if (v == no) return out = false, true;
    }
    return false;
}

bool ParseUnsigned(std::string_view v, unsigned low, unsigned high, unsigned& out) {
    std::uint64_t value = 0;
    if (!ParseDecimal(v, high, value) || value < low) return false;
    out = static_cast<unsigned>(value);
    return true;
}

// What one setting does with its value; an empty string is success, else the reason.
struct Row {
    const char* name;
    const char* comment;
    std::string (*parse)(std::string_view value, Settings& s);
    std::string (*format)(const Settings& s);
};

std::string Bool(bool v) { return v ? "yes" : "no"; }

constexpr unsigned kMaxWindowSide = 16384;  // pixels; beyond any desktop

const Row kRows[] = {
    {"fullscreen", "Start in fullscreen: yes or no (F11 switches, and is kept here).",
     [](std::string_view v, Settings& s) -> std::string {
         return ParseBool(v, s.fullscreen) ? "" : "not yes or no";
     },
     [](const Settings& s) { return Bool(s.fullscreen); }},
    {"scale", "Window of N x 320 x 240 (N x 320 x 200 without aspect); 0: the largest that fits.",
     [](std::string_view v, Settings& s) -> std::string {
         return ParseUnsigned(v, 0, kMaxScale, s.scale) ? "" : "not a whole number in 0..16";
     },
     [](const Settings& s) { return std::to_string(s.scale); }},
    {"window_size",
     "Window size WIDTHxHEIGHT in pixels, kept from the last run; empty: from the scale.",
     [](std::string_view v, Settings& s) -> std::string {
         if (v.empty()) {
             s.windowWidth = s.windowHeight = 0;
             return "";
         }
         const auto x = v.find('x');
         unsigned w = 0, h = 0;
         if (x == std::string_view::npos || !ParseUnsigned(v.substr(0, x), 1, kMaxWindowSide, w) ||
             !ParseUnsigned(v.substr(x + 1), 1, kMaxWindowSide, h)) {
             return "not WIDTHxHEIGHT, such as 960x720";
         }
         s.windowWidth = static_cast<int>(w);
         s.windowHeight = static_cast<int>(h);
         return "";
     },
     [](const Settings& s) {
         return s.windowWidth == 0
                    ? std::string()
                    : std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight);
     }},
    {"aspect", "The 4:3 picture of a CRT (yes) or square pixels at whole-number scales (no).",
     [](std::string_view v, Settings& s) -> std::string {
         return ParseBool(v, s.aspect) ? "" : "not yes or no";
     },
     [](const Settings& s) { return Bool(s.aspect); }},
    {"vsync", "Frames wait for the display's refresh, where the driver can (yes), or not (no).",
     [](std::string_view v, Settings& s) -> std::string {
         return ParseBool(v, s.vsync) ? "" : "not yes or no";
     },
     [](const Settings& s) { return Bool(s.vsync); }},
    {"cdrom", "Disc image (cue sheet) for the music, relative to this file's folder; empty: none.",
     [](std::string_view v, Settings& s) -> std::string {
         s.cdrom = std::string(v);
         return "";
     },
     [](const Settings& s) { return s.cdrom; }},
    {"volume", "Music volume, 0..100 (F9 and F10 in the window, kept here).",
     [](std::string_view v, Settings& s) -> std::string {
         return ParseUnsigned(v, 0, kMaxVolume, s.volume) ? "" : "not a whole number in 0..100";
     },
     [](const Settings& s) { return std::to_string(s.volume); }},
    {"server",
     "Board server for ranked play (http:// or https://); empty: none, and nothing is ever sent.\n"
     "# With one, each game's end sends the replay of the run so far, the name typed and the "
     "player token.",
     [](std::string_view v, Settings& s) -> std::string {
         if (!v.empty() && !IsHttpAddress(std::string(v)))
             return "not an http:// or https:// address";
         s.server = std::string(v);
         return "";
     },
     [](const Settings& s) { return s.server; }},
};

std::string Where(const std::string& fileName, int line) {
    return fileName + ":" + std::to_string(line) + ": ";
}

}  // namespace

void ParseSettings(std::string_view text, const std::string& fileName, Settings& s,
                   std::vector<std::string>& warnings, SettingLines* lines) {
    SettingLines seen;
    LineReader reader(text);
    for (std::string_view raw; reader.Next(raw);) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        const int number = reader.Number();
        const std::string where = Where(fileName, number);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            warnings.push_back(where + "not a 'name = value' line (ignored)");
            continue;
        }
        const std::string name(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        const Row* row = nullptr;
        for (const Row& r : kRows) {
            if (name == r.name) row = &r;
        }
        PadButton button{};
        if (row == nullptr && name.starts_with("pad_") &&
            PadButtonOfName(std::string_view(name).substr(4), button)) {
            std::vector<std::uint8_t> bytes;
            if (!value.empty() && !KeyNameBytes(value, bytes)) {
                warnings.push_back(where + name + " = " + std::string(value) +
                                   ": not a key name such as Enter, Esc, Up or Space (ignored)");
                continue;
            }
            s.pad.keys[static_cast<std::size_t>(button)] = std::string(value);
            seen[name] = number;
            continue;
        }
        if (row == nullptr) {
            warnings.push_back(where + "unknown setting '" + name + "' (ignored)");
            continue;
        }
        Settings trial = s;
        if (const std::string why = row->parse(value, trial); !why.empty()) {
            warnings.push_back(where + name + " = " + std::string(value) + ": " + why +
                               " (ignored)");
            continue;
        }
        s = trial;
        if (seen.count(name) != 0)
            warnings.push_back(where + name + " set again: this line counts");
        seen[name] = number;
    }
    // The smallest window depends on the aspect, which may come on any line.
    if (s.windowWidth != 0 &&
        (s.windowWidth < kMinimumWindowWidth || s.windowHeight < MinimumWindowHeight(s.aspect))) {
        const auto line = seen.find("window_size");
        const std::string where =
            line == seen.end() ? fileName + ": " : Where(fileName, line->second);
        const std::string smallest = std::to_string(kMinimumWindowWidth) + "x" +
                                     std::to_string(MinimumWindowHeight(s.aspect));
        warnings.push_back(where + "window_size = " + FormatSetting(s, "window_size") +
                           ": smaller than the smallest window" +
                           (s.aspect ? "" : " with aspect = no") + ", " + smallest + " (ignored)");
        s.windowWidth = s.windowHeight = 0;
        seen.erase("window_size");
    }
    if (lines != nullptr) *lines = seen;
}

std::string FormatSetting(const Settings& s, std::string_view name) {
    for (const Row& r : kRows) {
        if (name == r.name) return r.format(s);
    }
    PadButton button{};
    if (name.starts_with("pad_") && PadButtonOfName(name.substr(4), button)) {
        return s.pad.keys[static_cast<std::size_t>(button)];
    }
    return "";
}

std::string FormatSettings(const Settings& s) {
    std::string text =
        "# Fizzlark settings: one 'name = value' a line; lines starting with # are comments.\n"
        "# Options on the command line win over these. The window keeps its changes here at "
        "exit.\n";
    for (const Row& r : kRows) {
        const std::string value = r.format(s);
        text += "\n# " + std::string(r.comment) + "\n" + r.name + " =" +
                (value.empty() ? "" : " " + value) + "\n";
    }
    text +=
        "\n# The key each gamepad button stands for, by name (Enter, Esc, Up, Space, A..Z, "
        "#57...);\n"
        "# empty: none. The left stick goes with the d-pad; Back and Start together leave as "
        "Alt+X.\n";
    for (std::size_t i = 0; i < kPadButtons; ++i) {
        const std::string& key = s.pad.keys[i];
        text += "pad_" + std::string(PadButtonName(static_cast<PadButton>(i))) + " =" +
                (key.empty() ? "" : " " + key) + "\n";
    }
    return text;
}

}  // namespace platform
