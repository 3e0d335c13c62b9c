// SPDX-License-Identifier: MIT
// platform/base/regular_files.h: the file error numbers, and opening inputs that cannot block.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Every file call returns 0 or an error number: the OS's errno (2 for a missing file, as on DOS),
// or one of these.
constexpr int kFileNotFound = 2;
constexpr int kShortRead = 100;       // fewer bytes than asked before the end of the file
constexpr int kShortWrite = 101;      // fewer bytes stored: a full disk, a quota, no inodes left
constexpr int kNotRegularFile = 102;  // a device, FIFO or socket where a file belongs

// What an error number means, in a few words.
std::string FileErrorText(int error);

// Opens without blocking and keeps only a regular file (EISDIR for a folder, kNotRegularFile for
// the rest); the descriptor then blocks as usual. flags are open(2)'s; allowDevices also
// accepts a character device (outputs such as /dev/null) and a FIFO someone reads.
[[nodiscard]] int OpenRegular(const std::string& path, int flags, int& fd,
                              bool allowDevices = false);

// An output file, made or cut to nothing, as a stdio stream (mode is fopen's): opened as
// OpenRegular with allowDevices, so a device such as /dev/null is fine, a FIFO nobody reads is
// refused. 0 or an error number.
[[nodiscard]] int OpenOutputStream(const std::string& path, const char* mode, std::FILE*& file);

// A whole regular file of at most `cap` bytes into text; EFBIG when it is larger.
[[nodiscard]] int ReadSmallFile(const std::string& path, std::size_t cap, std::string& text);

}  // namespace platform
