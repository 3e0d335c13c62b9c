// platform/posix_files.h: the machine's file calls on POSIX, each returning 0 or an error number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/machine.h"

namespace platform {

int PosixOpen(const std::string& name, OpenMode mode, FileHandle& file);
// Reads until `bytes` or the end of the file; fewer than asked is kShortRead.
int PosixRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got);
// Fewer bytes stored than asked, without an OS error, is kShortWrite.
int PosixWrite(FileHandle file, const void* data, std::size_t bytes);
int PosixSeek(FileHandle file, std::uint64_t offset);
int PosixSize(FileHandle file, std::uint64_t& size);
int PosixSync(FileHandle file);
int PosixClose(FileHandle file);
// The absolute path the name's contents live at, symbolic links followed, also when the last
// link points at a file that does not exist yet.
int PosixResolve(const std::string& name, std::string& real);
int PosixModeOf(FileHandle file, unsigned& mode);
// A new file in the directory, opened for writing, created exclusively with exactly this mode.
int PosixCreateTemp(const std::string& directory, unsigned mode, FileHandle& file,
                    std::string& name);
int PosixRename(const std::string& from, const std::string& to);
int PosixRemove(const std::string& name);
int PosixSyncDirectory(const std::string& directory);

}  // namespace platform
