// SPDX-License-Identifier: MIT
// platform/base/win32_posix_names.h: the few POSIX names the portable code uses that MinGW's C
// runtime lacks, over that runtime's own calls. The Windows build includes it before every C++
// file; it never includes <windows.h>, whose macros clash with our names.
#pragma once
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

// Windows has no quota errno; a full quota is a full disk there too.
#ifndef EDQUOT
#define EDQUOT ENOSPC
#endif
#define O_CLOEXEC _O_NOINHERIT
// Windows' opens never wait on a FIFO and follow no links; a folder cannot be opened at all, so
// what syncs a folder or makes a nameless file there finds it cannot and goes the other way.
#define O_NONBLOCK 0
#define O_NOFOLLOW 0
#define O_DIRECTORY 0
#define O_TMPFILE 0
#define F_GETFL 3
#define F_SETFL 4
#define S_ISLNK(m) 0
#define S_ISSOCK(m) 0
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#ifndef EWOULDBLOCK
#define EWOULDBLOCK 140
#endif

inline int fcntl(int, int, ...) { return 0; }
// The runtime's read and write count in unsigned int; these take what POSIX's take.
inline ssize_t read(int fd, void* buffer, std::size_t bytes) {
    return _read(fd, buffer, static_cast<unsigned>(bytes < 0x40000000u ? bytes : 0x40000000u));
}
inline ssize_t write(int fd, const void* data, std::size_t bytes) {
    return _write(fd, data, static_cast<unsigned>(bytes < 0x40000000u ? bytes : 0x40000000u));
}
inline int mkdir(const char* path, unsigned) { return _mkdir(path); }
inline int fsync(int fd) { return _commit(fd); }
inline int lstat(const char* path, struct stat* st) { return stat(path, st); }
// A file's only mode bit on Windows is the owner's write, and what is carried here is writable.
inline int fchmod(int, unsigned) { return 0; }
inline decltype(stat::st_uid) geteuid() { return 0; }
inline struct tm* localtime_r(const time_t* when, struct tm* out) {
    return localtime_s(out, when) == 0 ? out : nullptr;
}
inline char* strerror_r(int error, char* buffer, std::size_t size) {
    strerror_s(buffer, size, error);
    return buffer;
}

// In win32_posix_names.cpp, over the Win32 calls.
// Reads or writes at an offset without moving the descriptor's own position.
ssize_t pread(int fd, void* buffer, std::size_t bytes, off_t offset);
ssize_t pwrite(int fd, const void* data, std::size_t bytes, off_t offset);
// A lock of the whole file for this descriptor, far past its data so readers are not stopped.
int flock(int fd, int operation);
// Signal 0 only: whether the process is there (ESRCH when it is gone).
int kill(long pid, int signal);
char* mkdtemp(char* pattern);
// For the wide names std::filesystem gives on Windows.
int lstat(const wchar_t* path, struct stat* st);
