// SPDX-License-Identifier: MIT
// platform/host/posix_files.h: the machine's file calls on POSIX, each returning 0 or an error number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include "platform/base/regular_files.h"
#include "platform/machine.h"

namespace platform {

[[nodiscard]] int PosixOpen(const std::string& name, OpenMode mode, FileHandle& file);
// Reads until `bytes` or the end of the file; fewer than asked is kShortRead.
[[nodiscard]] int PosixRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got);
// Fewer bytes stored than asked, also a full disk or quota, is kShortWrite.
[[nodiscard]] int PosixWrite(FileHandle file, const void* data, std::size_t bytes);
[[nodiscard]] int PosixSeek(FileHandle file, std::uint64_t offset);
[[nodiscard]] int PosixSize(FileHandle file, std::uint64_t& size);
[[nodiscard]] int PosixSync(FileHandle file);
[[nodiscard]] int PosixClose(FileHandle file);
// The absolute path the name's contents live at, symbolic links followed, also when the last
// link points at a file that does not exist yet.
[[nodiscard]] int PosixResolve(const std::string& name, std::string& real);

// The replacement behind Machine::ReplaceFile. giveUp is asked while another copy holds the
// file's lock; when it says so the wait ends with EINTR.
[[nodiscard]] int PosixReplace(const std::string& name, ReplaceMode mode, const FileEditor& edit,
                               const std::function<bool()>& giveUp);
// Makes a new file whole (write fills the descriptor of a temporary file beside it, returning 0
// or an errno; then it is synced and linked in), never over another: EEXIST when the name is
// taken, and then nothing is left behind.
[[nodiscard]] int PosixCreateExclusive(const std::string& name,
                                       const std::function<int(int fd)>& write);
// Removes this program's temporary files in the directory that no running copy can still
// want: only names it makes, regular files of this user, whose process is gone or which are old.
void RemoveStaleTempFiles(const std::string& directory);

// Whether the file could be opened for writing, asked without opening it: 0 (also when it does
// not exist) or the errno a write would meet, such as EACCES or EROFS.
[[nodiscard]] int PosixWriteCheck(const std::string& path);

// open(2) for the descriptors the portable code keeps: on Windows from a UTF-16 name, binary,
// and shared so that the file can be renamed or removed while it is open, as on POSIX. The
// descriptor, or -1 with errno set.
int PosixOpenDescriptor(const std::string& name, int flags, unsigned mode = 0);
// rename(2): 0 or an errno. Also over an existing file, and while the file is open here.
[[nodiscard]] int PosixRename(const std::string& from, const std::string& to);
// Whether the name (its last part not followed) is the file open as fd; and whether two names
// are one file. Device and inode on POSIX, volume and file index on Windows.
[[nodiscard]] bool SameFileAs(int fd, const std::string& name);
[[nodiscard]] bool SameFiles(const std::string& a, const std::string& b);

std::string PosixErrorText(int error);
// The folder part of a path ("." for a bare name), and a name joined to a folder.
std::string PathDirectory(const std::string& path);
std::string PathJoin(const std::string& directory, const std::string& name);
// The name made absolute against the current directory, for messages; not resolved further.
std::string PosixFullPath(const std::string& name);

}  // namespace platform
