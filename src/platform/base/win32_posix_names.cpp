// SPDX-License-Identifier: MIT
// platform/base/win32_posix_names.cpp: the POSIX calls MinGW lacks, over the Win32 ones.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <direct.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/win32_posix_names.h"

namespace {

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

OVERLAPPED At(unsigned long long offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

int Errno(DWORD error) {
    switch (error) {
        case ERROR_HANDLE_EOF: return 0;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_LOCK_VIOLATION:
        case ERROR_SHARING_VIOLATION: return EWOULDBLOCK;
        case ERROR_ACCESS_DENIED: return EACCES;
        default: return EIO;
    }
}

// Far beyond any file the game writes, so a lock there stops no reader of the data.
constexpr unsigned long long kLockOffset = 1ull << 62;

}  // namespace

ssize_t pread(int fd, void* buffer, std::size_t bytes, off_t offset) {
    HANDLE file = Handle(fd);
    if (file == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    // A positioned read moves a synchronous handle's pointer: put it back.
    LARGE_INTEGER here{}, zero{};
    SetFilePointerEx(file, zero, &here, FILE_CURRENT);
    OVERLAPPED at = At(static_cast<unsigned long long>(offset));
    DWORD got = 0;
    const DWORD ask = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    const BOOL ok = ReadFile(file, buffer, ask, &got, &at);
    const DWORD error = ok ? 0 : GetLastError();
    SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
    if (!ok && error != ERROR_HANDLE_EOF) return errno = Errno(error), -1;
    return got;
}

ssize_t pwrite(int fd, const void* data, std::size_t bytes, off_t offset) {
    HANDLE file = Handle(fd);
    if (file == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    LARGE_INTEGER here{}, zero{};
    SetFilePointerEx(file, zero, &here, FILE_CURRENT);
    OVERLAPPED at = At(static_cast<unsigned long long>(offset));
    DWORD put = 0;
    const DWORD ask = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    const BOOL ok = WriteFile(file, data, ask, &put, &at);
    const DWORD error = ok ? 0 : GetLastError();
    SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
    if (!ok) return errno = Errno(error), -1;
    return put;
}

int flock(int fd, int operation) {
    HANDLE file = Handle(fd);
    if (file == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    OVERLAPPED at = At(kLockOffset);
    if (operation & LOCK_UN) {
        if (UnlockFileEx(file, 0, 1, 0, &at)) return 0;
        return errno = Errno(GetLastError()), -1;
    }
    DWORD flags = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(file, flags, 0, 1, 0, &at)) return 0;
    return errno = Errno(GetLastError()), -1;
}

int kill(long pid, int signal) {
    if (signal != 0) return errno = EINVAL, -1;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Only "no such id" says it is gone; anything else (another user's process) may be alive.
        return errno = GetLastError() == ERROR_INVALID_PARAMETER ? ESRCH : EPERM, -1;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    if (!running) return errno = ESRCH, -1;
    return 0;
}

char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0)
        return errno = EINVAL, nullptr;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            pattern[i] = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return errno = EEXIST, nullptr;
}

int lstat(const wchar_t* path, struct stat* st) {
    return stat(std::filesystem::path(path).string().c_str(), st);
}

// Every file the C runtime opens is binary, the standard streams too: text mode would turn "\n"
// into CRLF and end a read at a 0x1A byte. Linked into every program (the build asks for this
// symbol). A console shows the program's UTF-8 text and its ANSI colours (virtual-terminal mode).
static int BinaryFiles() {
    SetConsoleOutputCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = GetStdHandle(which);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode))
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    _fmode = _O_BINARY;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return 1;
}
extern "C" {
int fizz_binary_files = BinaryFiles();
}
