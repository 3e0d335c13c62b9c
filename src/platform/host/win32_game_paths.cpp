// SPDX-License-Identifier: MIT
// platform/host/win32_game_paths.cpp: the game directory under %APPDATA%, the shipped data beside
// the program. Paths are kept with forward slashes, which every wide call takes.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/base/regular_files.h"
#include "platform/host/game_paths.h"
#include "platform/host/posix_files.h"
#include "platform/host/settings_file.h"
#include "platform/host/win32_text.h"

namespace platform {
namespace {

// Works out where the game keeps its own files and where the data shipped with it lies.
// SetUpGamePaths picks the directory from the option or from %APPDATA%, makes it, resolves it and
// pairs it with the program's folder. GameFilePath then maps each plain file name onto that pair.
// The path helpers answer "" when they find nothing usable, and callers test for that before
// joining.
constexpr const char* kFolderName = "Fizzlark";

// "C:/x" and "//server/share" pass; "C:x" and "/x" do not, since both still depend on the current
// directory or drive.
bool IsAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) ||
           path.starts_with("//") || path.starts_with("\\\\");
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

bool IsDirectory(const std::string& path) {
    const DWORD a = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string Join(const std::string& directory, const std::string& name) {
    // Only a forward slash counts as an ending, so callers convert backslashes first.
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

std::string Environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // When the buffer is too small, n is the size needed, not a length written.
    if (n == 0 || n >= value.size()) return "";
    value.resize(n);
    return ForwardSlashes(Narrow(value));
}

std::string ProgramPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that was cut short gives n equal to the buffer size, so equality counts as failure.
    if (n == 0 || n >= path.size()) return "";
    path.resize(n);
    return ForwardSlashes(Narrow(path));
}

}  // namespace

std::string DefaultGameDirectory(bool headless, const char* appData, const char*) {
    if (headless) return ".";
    if (appData == nullptr || !IsAbsolute(appData)) return "";
    return Join(ForwardSlashes(appData), kFolderName);
}

std::string InstalledDataDirectory(const std::string& binaryPath) {
    const std::string path = ForwardSlashes(binaryPath);
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    const std::string folder = path.substr(0, slash);
    return IsDirectory(folder) ? folder : "";
}

std::string UserSettingsPath() {
    const std::string appData = Environment(L"APPDATA");
    if (!IsAbsolute(appData)) return "";
    return Join(Join(appData, kFolderName), "fizzlark.cfg");
}

// Calls itself for the parent first, so for "C:/a/b" with only "C:/" there, "C:/a" is made before
// "C:/a/b".
int MakeDirectories(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (IsDirectory(path)) return 0;
    const std::string parent = PathDirectory(path);
    // A drive's root ("C:") or a share is there or not: it cannot be made.
    if (parent != path && !parent.empty() && parent != "." &&
        !(parent.size() == 2 && parent[1] == ':')) {
        if (const int code = MakeDirectories(parent)) return code;
    }
    if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) {
        const DWORD error = GetLastError();
        // Another process may have made it since the check above, which is no failure.
        if (error != ERROR_ALREADY_EXISTS) return ErrnoFromWin32(error);
    }
    // A plain file of that name also reports ERROR_ALREADY_EXISTS; this tells the two apart.
    return IsDirectory(path) ? 0 : ENOTDIR;
}

std::string GameFilePath(const GamePaths& paths, const std::string& name, bool reading) {
    // A name with a separator or a colon is a path the caller chose, and stays as given.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || paths.gameDir.empty())
        return name;
    const std::string own = Join(paths.gameDir, name);
    // Writes go to the game directory even when a shipped file has the same name; reads prefer the
    // player's copy.
    if (!reading || paths.dataDir.empty() || IsFile(own)) return own;
    const std::string installed = Join(paths.dataDir, name);
    // With neither file there, the game directory's path is returned.
    return IsFile(installed) ? installed : own;
}

Result<GamePaths> SetUpGamePaths(bool headless, const std::string& gameDirOption) {
    std::string dir = gameDirOption;
    if (dir.empty()) {
        const std::string appData = Environment(L"APPDATA");
        dir = DefaultGameDirectory(headless, appData.c_str(), nullptr);
        if (dir.empty())
            return Error{ENOENT, "no %APPDATA% folder for the game directory: give --game-dir=DIR"};
    }
    if (const int code = MakeDirectories(dir))
        return Error{code, "game directory " + dir + ": cannot be made: " + FileErrorText(code)};
    std::string real;
    if (const int code = PosixResolve(dir, real))
        return Error{code, "game directory " + dir + ": " + FileErrorText(code)};
    GamePaths paths;
    paths.gameDir = real;
    paths.dataDir = InstalledDataDirectory(ProgramPath());
    return paths;
}

}  // namespace platform
