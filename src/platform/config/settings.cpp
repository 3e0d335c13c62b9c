// SPDX-License-Identifier: MIT
// platform/config/settings.cpp: parsing and writing the settings file's lines.
#include "platform/config/settings.h"

#include "platform/base/text.h"
#include "platform/config/knobs.h"
#include "platform/pc/key_names.h"

namespace platform {
namespace {

// Reads settings text into a Settings, formats one setting or a whole file from it, and rewrites
// an existing text so that unchanged lines stay as the player wrote them. It works on strings
// alone; files are the caller's business. ParseSettings takes each line by itself: a bad one
// becomes a warning and changes nothing. RewriteSettings runs it over the old text to learn the
// values, the line each came from and the lines refused, then edits by line number. Names go to
// the knob table first, then to the pad_ buttons.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The '\r' of a CRLF file goes too, or it would become part of the value.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Where(const std::string& fileName, int line) {
    return fileName + ":" + std::to_string(line) + ": ";
}

}  // namespace

// Settings the text does not name keep what s already held, so the caller picks the defaults.
// Warnings are appended to the vector, while lines and refused are replaced.
void ParseSettings(std::string_view text, const std::string& fileName, Settings& s,
                   std::vector<std::string>& warnings, SettingLines* lines, RefusedLines* refused) {
    SettingLines seen;
    RefusedLines notUsed;
    LineReader reader(text);
    for (std::string_view raw; reader.Next(raw);) {
        const std::string_view line = Trim(raw);
        // A # starts a comment only at the head of a line: in "name = 5 # x" the value is "5 # x".
        if (line.empty() || line.front() == '#') continue;
        const int number = reader.Number();
        const std::string where = Where(fileName, number);
        const auto equals = line.find('=');
        // One warning, and the line's reason kept for a rewrite's comment.
        auto refuse = [&](const std::string& why) {
            warnings.push_back(where + why + " (ignored)");
            notUsed[number] = why;
        };
        if (equals == std::string_view::npos) {
            refuse("not a 'name = value' line");
            continue;
        }
        // Split at the first =, so a value may contain more of them.
        const std::string name(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        const Knob* row = KnobOfSetting(name);
        PadButton button{};
        if (row == nullptr && name.starts_with("pad_") &&
            PadButtonOfName(std::string_view(name).substr(4), button)) {
            std::vector<std::uint8_t> bytes;
            // An empty value is accepted and leaves the button without a key. The bytes only serve
            // to test the name; the mapping stores the name itself.
            if (!value.empty() && !KeyNameBytes(value, bytes)) {
                refuse(name + " = " + std::string(value) +
                       ": not a key name such as Enter, Esc, Up or Space");
                continue;
            }
            s.pad.keys[static_cast<std::size_t>(button)] = std::string(value);
            seen[name] = number;
            continue;
        }
        if (row == nullptr) {
            refuse("unknown setting '" + name + "'");
            continue;
        }
        // Read into a copy, so that a reader which fails halfway leaves no part of its value in s.
        Settings trial = s;
        if (const std::string why = row->read(value, trial); !why.empty()) {
            refuse(name + " = " + std::string(value) + ": " + why);
            continue;
        }
        s = trial;
        if (seen.count(name) != 0)
            warnings.push_back(where + name + " set again: this line counts");
        // Only accepted lines get here, so this is the line whose value counts. If a repeat is
        // refused, the earlier value and its line number stay.
        seen[name] = number;
    }
    // The smallest window depends on the aspect, which may come on any line.
    if (s.windowWidth != 0 &&
        (s.windowWidth < kMinimumWindowWidth || s.windowHeight < MinimumWindowHeight(s.aspect))) {
        // The size may have been in s before this text was read; then there is no line to name and
        // the warning gives the file alone.
        const auto line = seen.find("window_size");
        const std::string where =
            line == seen.end() ? fileName + ": " : Where(fileName, line->second);
        const std::string smallest = std::to_string(kMinimumWindowWidth) + "x" +
                                     std::to_string(MinimumWindowHeight(s.aspect));
        const std::string why = "window_size = " + FormatSetting(s, "window_size") +
                                ": smaller than the smallest window" +
                                (s.aspect ? "" : " with aspect = no") + ", " + smallest;
        warnings.push_back(where + why + " (ignored)");
        if (line != seen.end()) notUsed[line->second] = why;
        // 0 stands for no size set. It has to come after the messages, which still print the
        // refused size. With the line forgotten, RewriteSettings appends a new size at the end and
        // does not replace the refused line.
        s.windowWidth = s.windowHeight = 0;
        seen.erase("window_size");
    }
    if (lines != nullptr) *lines = seen;
    if (refused != nullptr) *refused = notUsed;
}

// Looks names up in the order ParseSettings does. An unknown name gives "", the same as a setting
// with an empty value.
std::string FormatSetting(const Settings& s, std::string_view name) {
    if (const Knob* knob = KnobOfSetting(name)) return knob->write(s);
    PadButton button{};
    if (name.starts_with("pad_") && PadButtonOfName(name.substr(4), button)) {
        return s.pad.keys[static_cast<std::size_t>(button)];
    }
    return "";
}

namespace {

// An empty value gives "name =" with no space at the end, which ParseSettings reads back as empty.
std::string SettingLine(std::string_view name, const std::string& value) {
    return std::string(name) + " =" + (value.empty() ? "" : " " + value);
}

// Every setting's name, in the file's order.
std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    // Counts up and stops at the first row no knob has, so fileRow must run from 1 without a gap:
    // with no row 4, rows 5 and up would be left out. Knobs with the default row 0 are never
    // matched.
    for (int row = 1;; ++row) {
        const Knob* knob = nullptr;
        for (const Knob& k : Knobs()) {
            if (k.fileRow == row) knob = &k;
        }
        if (knob == nullptr) break;
        names.emplace_back(knob->setting);
    }
    for (std::size_t i = 0; i < kPadButtons; ++i)
        names.push_back("pad_" + std::string(PadButtonName(static_cast<PadButton>(i))));
    return names;
}

}  // namespace

std::string FormatSettings(const Settings& s) {
    std::string text =
        "# Fizzlark settings: one 'name = value' a line; lines starting with # are comments.\n"
        "# Options on the command line win over these. The window keeps its changes here at "
        "exit.\n";
    for (int line = 1;; ++line) {
        const Knob* row = nullptr;
        for (const Knob& k : Knobs()) {
            if (k.fileRow == line) row = &k;
        }
        if (row == nullptr) break;
        const std::string value = row->write(s);
        // The comment gets "# " only at its start, so a second line inside it would need its own.
        text += "\n# " + std::string(row->comment) + "\n" + std::string(row->setting) + " =" +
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

std::string RewriteSettings(std::string_view text, const Settings& s) {
    // Starts from the defaults, so a setting missing from the text counts as having its default
    // and is added only when s differs from that.
    Settings was;
    std::vector<std::string> warnings;
    SettingLines lines;
    RefusedLines refused;
    ParseSettings(text, "", was, warnings, &lines, &refused);
    std::map<int, std::string> rewritten;  // by line number: the line that replaces it
    std::vector<std::string> added;
    for (const std::string& name : SettingNames()) {
        const std::string value = FormatSetting(s, name);
        // Both sides are formatted the same way, so values are compared and not spelling: a line
        // the player spaced differently is left alone.
        if (value == FormatSetting(was, name)) continue;
        const auto line = lines.find(name);
        if (line != lines.end()) {
            rewritten[line->second] = SettingLine(name, value);
        } else {
            added.push_back(SettingLine(name, value));
        }
    }
    std::string out;
    std::string previous;  // the line written last, without its end
    std::size_t start = 0;
    // Must count lines as LineReader does, because refused and rewritten are keyed by its numbers.
    // A text ending in a newline yields no extra empty line.
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const bool crlf = line.ends_with('\r');
        const std::string_view eol = crlf ? "\r\n" : "\n";
        // The same reason is said once, however often the file is rewritten.
        if (const auto why = refused.find(number); why != refused.end()) {
            const std::string comment = "# not used: " + why->second;
            // On the next rewrite the comment is already the line above, possibly with its '\r',
            // and is not added again.
            if (previous != comment && previous != comment + "\r")
                out += comment + std::string(eol);
        }
        if (const auto next = rewritten.find(number); next != rewritten.end()) {
            previous = next->second + (crlf ? "\r" : "");
        } else {
            previous = std::string(line);
        }
        out += previous;
        if (ended) out += '\n';
        start = end + 1;
    }
    if (!added.empty()) {
        // Without this, a last line "a = 1" with no newline would run into the first added one.
        if (!out.empty() && out.back() != '\n') out += '\n';
        for (const std::string& line : added) out += line + "\n";
    }
    return out;
}

}  // namespace platform
