// SPDX-License-Identifier: MIT
// platform/host/settings_file.cpp: the settings file on disk, read with warnings, replaced by a rename.
#include "platform/host/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/config/knobs.h"
#include "platform/host/game_paths.h"
#include "platform/host/posix_files.h"

namespace platform {
namespace {

constexpr std::size_t kMaxSettingsBytes = 1u << 20;  // a settings file is a few hundred bytes
constexpr std::size_t kMaxWarnings = 20;             // then one line says how many more

void ReportWarnings(const std::vector<std::string>& warnings) {
    for (std::size_t i = 0; i < warnings.size() && i < kMaxWarnings; ++i) Report(warnings[i]);
    if (warnings.size() > kMaxWarnings)
        Report("settings: " + std::to_string(warnings.size() - kMaxWarnings) +
               " more warnings not shown");
}

std::string Folder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 with the text, ENOENT when there is no file, or another errno.
int ReadOpen(FileHandle file, std::string& text) {
    struct stat st {};
    if (fstat(file.fd, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    char buffer[4096];
    for (;;) {
        if (text.size() > kMaxSettingsBytes) return EFBIG;
        const ssize_t n = read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

int ReadWhole(const std::string& path, std::string& text) {
    FileHandle file;
    if (const int code = PosixOpen(path, OpenMode::Read, file)) return code;
    const int code = ReadOpen(file, text);
    const int closed = PosixClose(file);  // the first error is the one that counts
    return code != 0 ? code : closed;
}

// The file layer's replacement: a whole new file renamed over the old one, never half of one.
// text gets what the file holds (nullptr when there is none yet) and gives what it is to hold.
Result<void> ReplaceSettingsFile(const std::string& path,
                                 const std::function<std::string(const std::string* now)>& text) {
    struct stat st {};
    const ReplaceMode mode =
        stat(path.c_str(), &st) == 0 ? ReplaceMode::Update : ReplaceMode::CreateNew;
    const int code = PosixReplace(
        path, mode,
        [&](std::vector<std::uint8_t>& contents) {
            const std::string now(contents.begin(), contents.end());
            const std::string next = text(mode == ReplaceMode::Update ? &now : nullptr);
            contents.assign(next.begin(), next.end());
            return 0;
        },
        [] { return false; });
    if (code != 0)
        return Error{code, "settings: cannot write " + path + ": " + PosixErrorText(code)};
    return {};
}

}  // namespace

std::string DefaultSettingsPath(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/fizzlark/fizzlark.cfg";
    }
    if (home == nullptr || home[0] != '/') return "";
    return std::string(home) + "/.config/fizzlark/fizzlark.cfg";
}

Result<void> SaveSettings(const std::string& path, const Settings& s) {
    return ReplaceSettingsFile(path, [&](const std::string*) { return FormatSettings(s); });
}

void LoadSettings(Options& options) {
    if (options.headless && options.config.empty()) return;
    std::string path = options.config;
    if (path.empty()) {
        path = UserSettingsPath();
        if (path.empty()) {
            Report("settings: no home directory, so no settings file (give --config=FILE)");
            return;
        }
    }
    Settings s;
    SettingLines lines;
    std::string text;
    RemoveStaleTempFiles(Folder(path));  // what a save killed in the middle left
    const int code = ReadWhole(path, text);
    if (code == ENOENT) {
        if (const int made = MakeDirectories(Folder(path))) {
            Report("settings: cannot make " + Folder(path) + ": " + FileErrorText(made));
        } else if (const Result<void> saved = SaveSettings(path, s); !saved) {
            Report(saved.error().message);
        }
    } else if (code != 0) {
        // Left alone: a file that could not be read is never replaced by one from defaults.
        Report("settings: " + path + ": " +
               (code == EFBIG ? std::string("larger than 1 MiB, not a settings file")
                              : FileErrorText(code)) +
               " (using the defaults)");
        path.clear();
    } else {
        std::vector<std::string> warnings;
        ParseSettings(text, path, s, warnings, &lines);
        ReportWarnings(warnings);
    }
    options.settingsFile = path;
    options.fileSettings = s;

    auto open = [&](const char* option) { return options.given.count(option) == 0; };
    // Where a setting the command line left open came from, when a line of the file gave it.
    auto taken = [&](std::string_view setting) {
        const auto line = lines.find(std::string(setting));
        if (line == lines.end()) return;
        options.settingOrigins[std::string(setting)] = path + ":" + std::to_string(line->second) +
                                                       ": " + std::string(setting) + " = " +
                                                       FormatSetting(s, setting);
    };
    for (const Knob& knob : Knobs()) {
        if (knob.take == nullptr || CommandLineGave(knob, options)) continue;
        knob.take(options, s);
        taken(knob.setting);
    }
    options.pad = s.pad;
    if (open("server") && !s.server.empty()) {
        // A seed of one's own, or watching a replay, is no ranked run: the board is left out.
        if (options.seed)
            Report("settings: server = " + s.server +
                   ": not used with --seed (a ranked run takes the board's seed)");
        else if (options.replay.empty()) options.server = s.server;
    }
    if (open("cdrom") && !s.cdrom.empty()) {
        taken("cdrom");
        const std::string disc = s.cdrom[0] == '/'
                                     ? s.cdrom
                                     : Folder(path.empty() ? options.config : path) + "/" + s.cdrom;
        // Opened as every input is: a FIFO or a device there must not hold the start up.
        int fd = -1;
        if (const int refused = OpenRegular(disc, O_RDONLY, fd)) {
            Report(options.settingOrigins["cdrom"] + ": cannot be read: " + FileErrorText(refused) +
                   " (playing without a disc)");
            options.settingOrigins.erase("cdrom");
        } else {
            close(fd);
            options.cdrom = disc;
        }
    }
}

Settings KeepWindowChanges(const Settings& file, const WindowOutcome& start,
                           const WindowOutcome& end) {
    Settings kept = file;
    if (end.fullscreen != start.fullscreen) kept.fullscreen = end.fullscreen;
    if ((end.width != start.width || end.height != start.height) && end.width > 0 &&
        end.height > 0) {
        kept.windowWidth = end.width;
        kept.windowHeight = end.height;
    }
    if (end.volume != start.volume) kept.volume = end.volume;
    return kept;
}

void SaveWindowChanges(const Options& options, const WindowOutcome& start,
                       const WindowOutcome& end) {
    if (options.settingsFile.empty()) return;
    if (KeepWindowChanges(options.fileSettings, start, end) == options.fileSettings) return;
    // Read again under the file's lock and merged: another window's changes since this one
    // started stay, only this window's own go over them.
    const std::string& path = options.settingsFile;
    const Result<void> saved = ReplaceSettingsFile(path, [&](const std::string* now) {
        if (now == nullptr)
            return FormatSettings(KeepWindowChanges(options.fileSettings, start, end));
        Settings merged;
        std::vector<std::string> ignored;
        ParseSettings(*now, path, merged, ignored);
        return RewriteSettings(*now, KeepWindowChanges(merged, start, end));
    });
    if (!saved) Report(saved.error().message);
}

}  // namespace platform
