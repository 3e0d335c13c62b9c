// SPDX-License-Identifier: MIT
// platform/host/win32_files.cpp: the machine's file calls on Windows: C runtime descriptors opened
// from UTF-16 names, always binary, errno results as on POSIX.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/posix_files.h"
#include "platform/host/win32_text.h"

namespace platform {
namespace {

// Carries out the file calls on C runtime descriptors that wrap Win32 handles. OpenWide makes each
// descriptor: it refuses folders and devices, then hands the handle to the runtime, and reading,
// writing, seeking and syncing use the descriptor until PosixClose. Calls that take only names ask
// Win32 directly. Most results are 0, an errno or a code of the file layer such as kShortRead; in
// writes and syncs a full disk is turned into kShortWrite.
int Full(int error) { return error == ENOSPC ? kShortWrite : error; }

bool IsFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a missing path must be
    // ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int OpenWide(const std::string& name, int flags, int& fd) {
    const std::wstring wide = Widen(name);
    if (wide.empty()) return ENOENT;
    if (IsFolder(wide)) return EISDIR;  // Windows opens no folder; say what it is
    // _O_RDONLY is 0 and cannot be tested as a bit, so the access bits are masked out and compared
    // whole.
    const int access = flags & (_O_RDONLY | _O_WRONLY | _O_RDWR);
    const DWORD desired = access == _O_RDONLY   ? GENERIC_READ
                          : access == _O_WRONLY ? GENERIC_WRITE
                                                : GENERIC_READ | GENERIC_WRITE;
    // _O_EXCL is looked at before _O_TRUNC: with both given, an existing file must make the open
    // fail and not be emptied.
    const DWORD disposition = (flags & _O_CREAT) == 0   ? OPEN_EXISTING
                              : (flags & _O_EXCL) != 0  ? CREATE_NEW
                              : (flags & _O_TRUNC) != 0 ? CREATE_ALWAYS
                                                        : OPEN_ALWAYS;
    // Sharing delete too: a save elsewhere can replace the file while this one reads it.
    HANDLE handle =
        CreateFileW(wide.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrnoFromWin32(GetLastError());
    // CON, NUL, COM1 and their kind open as devices in any folder.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return kNotRegularFile;
    }
    // On success the descriptor owns the handle and _close ends both, so nothing here closes it.
    // _O_BINARY keeps the runtime from translating line ends or stopping at Ctrl-Z.
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                       (flags & (_O_RDONLY | _O_WRONLY | _O_RDWR)) | _O_BINARY);
    if (opened < 0) {
        // The handle is still ours when the runtime takes no descriptor. errno is saved before
        // CloseHandle can disturb it.
        const int code = errno;
        CloseHandle(handle);
        return code;
    }
    fd = opened;
    return 0;
}

int PosixOpen(const std::string& name, OpenMode mode, FileHandle& file) {
    int flags = 0;
    switch (mode) {
        case OpenMode::Read: flags = _O_RDONLY; break;
        case OpenMode::WriteExisting: flags = _O_WRONLY; break;
        case OpenMode::CreateTruncate: flags = _O_WRONLY | _O_CREAT; break;
    }
    int fd = -1;
    if (const int error = OpenWide(name, flags, fd)) return error;
    // Truncated only once it is known to be a regular file.
    if (mode == OpenMode::CreateTruncate && _chsize_s(fd, 0) != 0) {
        const int error = errno;
        _close(fd);
        return error;
    }
    // The caller's file is set only on success; on an error it keeps what it held.
    file.fd = fd;
    return 0;
}

int PosixRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) {
    got = 0;
    auto* out = static_cast<char*>(buffer);
    while (got < bytes) {
        // _read returns an int, so one request must stay within INT_MAX. 3 GiB goes as three
        // pieces of 1073741823 bytes and a last one of 3.
        const std::size_t ask = std::min<std::size_t>(bytes - got, INT_MAX / 2);
        const int n = _read(file.fd, out + got, static_cast<unsigned>(ask));
        if (n < 0) return errno;
        // The file ended before the buffer was full; got tells how many bytes did arrive.
        if (n == 0) return kShortRead;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixWrite(FileHandle file, const void* data, std::size_t bytes) {
    std::size_t done = 0;
    const auto* in = static_cast<const char*>(data);
    while (done < bytes) {
        const std::size_t ask = std::min<std::size_t>(bytes - done, INT_MAX / 2);
        const int n = _write(file.fd, in + done, static_cast<unsigned>(ask));
        if (n < 0) return Full(errno);
        // A write that takes nothing would repeat this loop forever, so it ends as a short write.
        if (n == 0) return kShortWrite;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixSeek(FileHandle file, std::uint64_t offset) {
    // The runtime's offset is signed: anything above LLONG_MAX would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return EINVAL;
    return _lseeki64(file.fd, static_cast<long long>(offset), SEEK_SET) < 0 ? errno : 0;
}

int PosixSize(FileHandle file, std::uint64_t& size) {
    struct _stat64 st {};
    if (_fstat64(file.fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int PosixSync(FileHandle file) {
    // The descriptor keeps owning this handle, so it must not be closed here.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    if (FlushFileBuffers(handle)) return 0;
    return Full(ErrnoFromWin32(GetLastError()));
}

int PosixClose(FileHandle file) { return _close(file.fd) != 0 ? errno : 0; }

std::string PathDirectory(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    // The slash stays, since "C:" alone means the current folder of that drive. "C:/game.sav"
    // gives "C:/", while "C:/saves/game.sav" gives "C:/saves".
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:/"
    return path.substr(0, slash);
}

std::string PathJoin(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') || directory.ends_with('\\') ? directory + name
                                                                 : directory + "/" + name;
}

int PosixResolve(const std::string& name, std::string& real) {
    if (name.empty()) return ENOENT;
    const std::wstring wide = Widen(name);
    std::wstring full(32768, L'\0');
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return ErrnoFromWin32(GetLastError());
    // On success n leaves out the terminating NUL, so this cuts the buffer to the path alone.
    full.resize(n);
    // A device name (CON, NUL, COM1...) is no file, wherever it is written.
    if (full.starts_with(L"\\\\.\\")) return kNotRegularFile;
    const std::string path = ForwardSlashes(Narrow(full));
    // The last part need not exist; the folder it would go in must.
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // For a new C:/saves/game.sav the last part is game.sav and C:/saves must be a folder. A
        // missing path that ends in a slash has no last part to create.
        const std::string last = LastPart(path);
        if (last.empty()) return ENOENT;
        const DWORD a = GetFileAttributesW(Widen(PathDirectory(path)).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return ENOENT;
        if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    }
    real = path;
    return 0;
}

int PosixOpenDescriptor(const std::string& name, int flags, unsigned) {
    int fd = -1;
    if (const int code = OpenWide(name, flags, fd)) {
        // Callers of this one read errno as after open(), so the file layer's own kNotRegularFile
        // is turned into EINVAL. The unnamed third parameter is ignored.
        errno = code == kNotRegularFile ? EINVAL : code;
        return -1;
    }
    return fd;
}

int PosixRename(const std::string& from, const std::string& to) {
    // Renamed through its name, not a handle: the open descriptors share delete (OpenWide).
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    return ErrnoFromWin32(GetLastError());
}

namespace {

// The volume and file index, Windows' device and inode (fstat gives 0 for both).
bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

bool IdentityOf(const std::string& name, bool followLast, BY_HANDLE_FILE_INFORMATION& info) {
    // Backup semantics are what lets CreateFileW open a folder. The reparse flag opens a link
    // itself and not its target.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLast ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Access 0 asks for neither reading nor writing, enough to query the identity even of a file
    // whose contents may not be read.
    const HANDLE handle =
        CreateFileW(Widen(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    const bool known = IdentityOf(handle, info);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}

bool Same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    // The 64-bit index comes in two halves and is unique only within its volume, so the serial
    // number is compared as well.
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool SameFileAs(int fd, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    // The link is not followed: if name has become a link to the open file, the answer is false.
    // An identity that cannot be read also gives false.
    return IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), open) &&
           IdentityOf(name, false, named) && Same(open, named);
}

bool SameFiles(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    // Here links are followed, so a link and its target are the same file. If either is missing
    // the answer is false.
    return IdentityOf(a, true, one) && IdentityOf(b, true, other) && Same(one, other);
}

int PosixWriteCheck(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        // A file that does not exist yet is no obstacle to writing, so it gives 0, and so does a
        // missing folder on the way.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : ErrnoFromWin32(e);
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    if ((a & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    // The file's access list answers only to an open: asked for writing, nothing written, and
    // shared every way so that no running copy is disturbed (or disturbs the answer).
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_WRITE_PROTECT) return EROFS;
        // Another program holding the file open says nothing about the right to write it, so these
        // two errors count as a yes.
        return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION ? 0 : ErrnoFromWin32(e);
    }
    CloseHandle(file);
    return 0;
}

std::string PosixErrorText(int error) { return FileErrorText(error); }

std::string PosixFullPath(const std::string& name) {
    std::string real;
    // A name that cannot be resolved comes back as it was given, and the reason is dropped.
    return PosixResolve(name, real) == 0 ? real : name;
}

}  // namespace platform
