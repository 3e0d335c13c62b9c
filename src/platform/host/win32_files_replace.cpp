// SPDX-License-Identifier: MIT
// platform/host/win32_files_replace.cpp: replacing a file's contents on Windows so that no failure
// or crash loses them: a temporary file beside, flushed, closed, then moved over the old one with
// write-through while every other copy waits for the lock; and removing what a killed save left behind.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/host/posix_files.h"
#include "platform/host/signals.h"
#include "platform/host/win32_text.h"

namespace platform {
namespace {

constexpr char kTempPrefix[] = ".fizzlark-";
constexpr char kTempSuffix[] = ".tmp";
constexpr unsigned long long kStaleSeconds = 3600;  // older than any save that is still running
constexpr DWORD kLockPollMs = 10;                   // between tries while another copy saves

int Full(int error) { return error == ENOSPC ? kShortWrite : error; }

class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) _close(fd_);
        fd_ = fd;
    }
    int Close() {
        const int code = fd_ >= 0 && _close(fd_) != 0 ? errno : 0;
        fd_ = -1;
        return code;
    }

private:
    int fd_ = -1;
};

// ".fizzlark-PID-HEX-N.tmp", as CreateTemp makes them; gives the PID.
bool IsTempName(const std::string& leaf, unsigned long& pid) {
    const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (leaf.size() <= prefix + suffix || !leaf.starts_with(kTempPrefix) ||
        !leaf.ends_with(kTempSuffix))
        return false;
    const std::string middle = leaf.substr(prefix, leaf.size() - prefix - suffix);
    unsigned long long stamp = 0;
    unsigned attempt = 0;
    int used = 0;
    if (std::sscanf(middle.c_str(), "%lu-%llx-%u%n", &pid, &stamp, &attempt, &used) != 3)
        return false;
    if (static_cast<std::size_t>(used) != middle.size() || pid == 0) return false;
    char again[64];
    std::snprintf(again, sizeof again, "%lu-%llx-%u", pid, stamp, attempt);
    return middle == again;
}

int CreateTemp(const std::string& directory, Descriptor& file, std::string& name) {
    const auto stamp = static_cast<unsigned long long>(RealTimeNs());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char leaf[80];
        std::snprintf(leaf, sizeof leaf, "%s%lu-%llx-%u%s", kTempPrefix,
                      static_cast<unsigned long>(GetCurrentProcessId()), stamp, attempt,
                      kTempSuffix);
        const std::string candidate = PathJoin(directory, leaf);
        NoteTempFile(candidate);
        int fd = -1;
        const int code = OpenWide(candidate, _O_WRONLY | _O_CREAT | _O_EXCL, fd);
        if (code != 0) {
            ForgetTempFile();
            if (code == EEXIST) continue;
            return Full(code);
        }
        file.Reset(fd);
        name = candidate;
        return 0;
    }
    return EEXIST;
}

void DropTemp(Descriptor& file, const std::string& name) {
    file.Reset();
    if (!name.empty()) DeleteFileW(Widen(name).c_str());
    ForgetTempFile();
}

int WriteAll(int fd, const std::vector<std::uint8_t>& data) {
    return PosixWrite(FileHandle{fd}, data.data(), data.size());
}

// Moves the written, closed temporary file to `real`; over what is there only when asked. A
// reader or a virus scanner may hold the old file a moment without sharing delete: tried again.
int MoveIntoPlace(const std::string& temp, const std::string& real, bool replace) {
    const std::wstring from = Widen(temp), to = Widen(real);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return 0;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100)
            return ErrnoFromWin32(error);
        Sleep(kLockPollMs);
    }
}

int CreateWhole(const std::string& real, const std::function<int(int fd)>& write,
                bool takenIsError) {
    Descriptor temp;
    std::string tempName;
    int error = CreateTemp(PathDirectory(real), temp, tempName);
    if (error == 0) error = write(temp.get());
    if (error == 0) error = PosixSync(FileHandle{temp.get()});
    if (error == 0) error = temp.Close();
    if (error == 0) error = MoveIntoPlace(tempName, real, false);
    if (error == EEXIST && !takenIsError) error = 0;  // another copy made it meanwhile: it stays
    if (error != 0) {
        DropTemp(temp, tempName);
        return error;
    }
    DeleteFileW(Widen(tempName).c_str());  // still there only when the other copy won
    ForgetTempFile();
    return 0;
}

// The lock every copy takes to change one file: a mutex named after the file's full path, so it
// can be held from the read until the new file has the name, across the moment the old one must
// be closed. Windows frees it when a holder dies.
class SaveLock {
public:
    ~SaveLock() {
        if (mutex_ == nullptr) return;
        if (held_) ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    int Take(const std::string& real, const std::function<bool()>& giveUp) {
        std::wstring key = Widen(real);
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
        unsigned long long hash = 1469598103934665603ull;  // FNV-1a
        for (wchar_t c : key) hash = (hash ^ static_cast<unsigned>(c)) * 1099511628211ull;
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\fizzlark-save-%016llx", hash);
        mutex_ = CreateMutexW(nullptr, FALSE, name);
        if (mutex_ == nullptr) return ErrnoFromWin32(GetLastError());
        for (;;) {
            const DWORD got = WaitForSingleObject(mutex_, kLockPollMs);
            if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
                held_ = true;
                return 0;
            }
            if (got != WAIT_TIMEOUT) return ErrnoFromWin32(GetLastError());
            if (giveUp && giveUp()) return EINTR;
        }
    }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

int ReadWhole(int fd, std::vector<std::uint8_t>& contents) {
    contents.resize(kReplaceReadLimit);
    std::size_t got = 0;
    if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
    while (got < contents.size()) {
        const int n =
            _read(fd, contents.data() + got, static_cast<unsigned>(contents.size() - got));
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    contents.resize(got);
    return 0;
}

// A folder that is not ours to write in (a shared install): rewritten in place, locked and
// flushed, not atomic.
int RewriteInPlace(int fd, const std::vector<std::uint8_t>& contents) {
    if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
    if (const int error = WriteAll(fd, contents)) return error;
    if (_chsize_s(fd, static_cast<long long>(contents.size())) != 0) return errno;
    return PosixSync(FileHandle{fd});
}

int UpdateLocked(const std::string& real, const FileEditor& edit,
                 const std::function<bool()>& giveUp) {
    SaveLock lock;
    if (const int error = lock.Take(real, giveUp)) return error;
    Descriptor file;
    {
        int fd = -1;
        if (const int error = OpenWide(real, _O_RDWR, fd)) return error;
        file.Reset(fd);
    }
    RemoveStaleTempFiles(PathDirectory(real));  // no save of another copy runs now
    std::vector<std::uint8_t> contents;
    if (const int error = ReadWhole(file.get(), contents)) return error;
    if (const int error = edit(contents)) return error;
    Descriptor temp;
    std::string tempName;
    int error = CreateTemp(PathDirectory(real), temp, tempName);
    if (tempName.empty() && (error == EACCES || error == EPERM || error == EROFS)) {
        error = RewriteInPlace(file.get(), contents);
        const int closed = file.Close();
        return error != 0 ? error : closed;
    }
    if (error == 0) error = WriteAll(temp.get(), contents);
    if (error == 0) error = PosixSync(FileHandle{temp.get()});
    if (error == 0) error = temp.Close();
    // Windows moves nothing over an open file: the old one is closed first, the lock still held.
    if (error == 0) error = file.Close();
    if (error == 0) error = MoveIntoPlace(tempName, real, true);
    if (error != 0) {
        DropTemp(temp, tempName);
        return error;
    }
    ForgetTempFile();
    return 0;
}

}  // namespace

int PosixReplace(const std::string& name, ReplaceMode mode, const FileEditor& edit,
                 const std::function<bool()>& giveUp) {
    std::string real;
    if (const int error = PosixResolve(name, real)) return error;
    if (mode == ReplaceMode::CreateNew) {
        RemoveStaleTempFiles(PathDirectory(real));
        std::vector<std::uint8_t> contents;
        if (const int error = edit(contents)) return error;
        return CreateWhole(
            real, [&](int fd) { return WriteAll(fd, contents); }, false);
    }
    return UpdateLocked(real, edit, giveUp);
}

int PosixCreateExclusive(const std::string& name, const std::function<int(int fd)>& write) {
    return CreateWhole(
        name, [&](int fd) { return Full(write(fd)); }, true);
}

void RemoveStaleTempFiles(const std::string& directory) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Widen(PathJoin(directory, ".fizzlark-*.tmp")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long now = ticks(nowTime);
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        const std::string leaf = Narrow(found.cFileName);
        unsigned long pid = 0;
        if (!IsTempName(leaf, pid) || pid == GetCurrentProcessId()) continue;
        // A process id Windows hands out again soon: the file's age decides as well.
        bool gone = true;
        if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {
            gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
            CloseHandle(process);
        } else if (GetLastError() == ERROR_ACCESS_DENIED) {
            gone = false;
        }
        const bool old = now > ticks(found.ftLastWriteTime) &&
                         (now - ticks(found.ftLastWriteTime)) / 10000000ull > kStaleSeconds;
        if (gone || old) DeleteFileW(Widen(PathJoin(directory, leaf)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace platform
