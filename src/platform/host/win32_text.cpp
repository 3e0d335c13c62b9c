// SPDX-License-Identifier: MIT
// platform/host/win32_text.cpp: UTF-8 and UTF-16 names, Win32 errors as errno.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>

#include "platform/base/regular_files.h"
#include "platform/host/win32_text.h"

namespace platform {

// Converts names between UTF-8 and UTF-16 and sorts Win32 error codes into errno values. Both
// converters call Windows twice, first for the length and then to fill a string of that size, and
// return an empty string if the first call fails. Widen also changes the separators; Narrow leaves
// them alone, and ForwardSlashes is the separate step for that.
std::wstring Widen(const std::string& utf8) {
    // The API treats a length of zero as an error, so empty input never reaches it.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // The length was passed explicitly, so n counts no terminator: "a/é" is 4 bytes in and 3 units
    // out.
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                            n, nullptr, nullptr);
    return narrow;
}

std::string ForwardSlashes(std::string path) {
    // Going byte by byte cannot split a UTF-8 character, whose multi-byte sequences use only bytes
    // from 0x80 up.
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

int ErrnoFromWin32(unsigned long error) {
    switch (error) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        // A file in use or locked becomes indistinguishable from one denied by permissions.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SUPPORTED: return ENOSYS;
        // Unlisted codes still report failure, since 0 is kept for ERROR_SUCCESS.
        default: return EIO;
    }
}

}  // namespace platform
