// SPDX-License-Identifier: MIT
// platform/host/game_paths.cpp: the game directory and the installed data directory on POSIX.
#include "platform/base/regular_files.h"
#include "platform/host/game_paths.h"
#include "platform/host/settings_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef FIZZ_BIN_TO_DATA
// Settles two directories, the game's own one and the data installed beside the binary, and picks
// a path in them for each file name. SetUpGamePaths runs first: it chooses the game directory from
// the option, the environment or the password entry, makes it, resolves it to an absolute path and
// returns both in a GamePaths. GameFilePath then works from that value alone, looking at the disk
// on each call, so a file that appears later is found.
#define FIZZ_BIN_TO_DATA "../share/fizzlark"
#endif
#ifndef FIZZ_BIN_DIR_NAME
#define FIZZ_BIN_DIR_NAME "bin"
#endif

namespace platform {
namespace {

std::string Parent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    // Whatever exists and is no directory passes, a FIFO or device too. stat follows links, so a
    // dangling link counts as missing.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Join(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

std::string HomeFromPasswd() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 and a null result, so both are tested. pw_dir points into
    // buffer; the returned string copies it before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return "";
    }
    return found->pw_dir;
}

std::string BinaryPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete and counts as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return "";
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string DefaultGameDirectory(bool headless, const char* xdgDataHome, const char* home) {
    if (headless) return ".";
    // Relative values are to be ignored, as the base-directory rules say.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return Join(xdgDataHome, "fizzlark");
    if (home == nullptr || home[0] != '/') return "";
    return Join(Join(home, ".local/share"), "fizzlark");
}

std::string InstalledDataDirectory(const std::string& binaryPath) {
    const std::string bin = Parent(binaryPath);
    // With the default macros, /usr/bin/fizzlark gives /usr/bin/../share/fizzlark. A binary
    // outside a folder named bin has no installed data.
    if (binaryPath.empty() || LastPart(bin) != FIZZ_BIN_DIR_NAME) return "";
    const std::string data = Join(bin, FIZZ_BIN_TO_DATA);
    return IsDirectory(data) ? data : "";
}

std::string UserSettingsPath() {
    return DefaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

int MakeDirectories(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (IsDirectory(path)) return 0;
    const std::string parent = Parent(path);
    // The parent of "/" is "/" and that of "." is ".", so this test ends the recursion there.
    if (parent != path && !parent.empty()) {
        if (const int code = MakeDirectories(parent)) return code;
    }
    // 0700 as the base-directory rules ask for what they create; the umask may take more.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return IsDirectory(path) ? 0 : ENOTDIR;
}

std::string GameFilePath(const GamePaths& paths, const std::string& name, bool reading) {
    if (name.empty() || name.find('/') != std::string::npos || paths.gameDir.empty()) return name;
    const std::string own = Join(paths.gameDir, name);
    // Writes go to the game directory. A read prefers the player's own copy there over the
    // installed one.
    if (!reading || paths.dataDir.empty() || IsFile(own)) return own;
    const std::string installed = Join(paths.dataDir, name);
    // With neither file present the answer is the own path, so a failed open names the game
    // directory.
    return IsFile(installed) ? installed : own;
}

Result<GamePaths> SetUpGamePaths(bool headless, const std::string& gameDirOption) {
    std::string dir = gameDirOption;
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        const std::string fromPasswd = home == nullptr || home[0] != '/' ? HomeFromPasswd() : "";
        dir = DefaultGameDirectory(headless, std::getenv("XDG_DATA_HOME"),
                                   fromPasswd.empty() ? home : fromPasswd.c_str());
        if (dir.empty())
            return Error{ENOENT, "no home directory for the game directory: give --game-dir=DIR"};
    }
    if (const int code = MakeDirectories(dir))
        return Error{code, "game directory " + dir + ": cannot be made: " + FileErrorText(code)};
    char* real = realpath(dir.c_str(), nullptr);
    if (real == nullptr) {
        const int code = errno;
        return Error{code, "game directory " + dir + ": " + FileErrorText(code)};
    }
    GamePaths paths;
    // realpath allocates with malloc, so the text is copied before it is freed.
    paths.gameDir = real;
    std::free(real);
#ifdef __EMSCRIPTEN__
    // The page puts the shipped picture and font there; reading them through the game's own
    // names lets a page's replay say they were there, as a desktop's does.
    paths.dataDir = "/data";
#else
    paths.dataDir = InstalledDataDirectory(BinaryPath());
#endif
    return paths;
}

}  // namespace platform
