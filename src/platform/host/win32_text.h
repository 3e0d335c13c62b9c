// SPDX-License-Identifier: MIT
// platform/host/win32_text.h: UTF-8 names as Windows' UTF-16 ones and back, Win32 errors as errno.
#pragma once
#include <string>

namespace platform {

// Forward slashes become backslashes: the wide calls take either, but \\?\ paths only these.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// A GetLastError() code as the errno the rest of the program speaks.
int ErrnoFromWin32(unsigned long error);
// A path with backslashes shown with forward ones, as the game's messages and names use.
std::string ForwardSlashes(std::string path);

// A C runtime descriptor (binary) for a regular file at a UTF-8 name; flags are _open's. Others may
// read, write, rename and replace the file meanwhile, as on POSIX. EISDIR for a folder,
// kNotRegularFile for a device such as CON or NUL. 0 or an errno.
[[nodiscard]] int OpenWide(const std::string& name, int flags, int& fd);

}  // namespace platform
