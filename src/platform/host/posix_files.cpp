// SPDX-License-Identifier: MIT
// platform/host/posix_files.cpp: file calls on POSIX with errno results, loops over partial transfers.
#include "platform/host/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {

// Sets file only on success; on each failure path after the open, the descriptor is closed first,
// so the caller has nothing to release.
int PosixOpen(const std::string& name, OpenMode mode, FileHandle& file) {
    int flags = 0;
    switch (mode) {
        case OpenMode::Read: flags = O_RDONLY; break;
        case OpenMode::WriteExisting: flags = O_WRONLY; break;
        case OpenMode::CreateTruncate: flags = O_WRONLY | O_CREAT; break;
    }
    int fd = -1;
    if (const int error = OpenRegular(name, flags, fd)) return error;
    // Truncated only once it is known to be a regular file.
    if (mode == OpenMode::CreateTruncate && ftruncate(fd, 0) != 0) {
        // Saved before close, which may set errno itself.
        const int error = errno;
        close(fd);
        return error;
    }
    file.fd = fd;
    return 0;
}

// got holds the count that arrived on failure too: with 10 bytes left and 16 asked, the first read
// gives 10, the next gives 0, and the result is kShortRead with got at 10. Asking for 0 bytes
// succeeds without a read.
int PosixRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) {
    got = 0;
    auto* out = static_cast<char*>(buffer);
    while (got < bytes) {
        const ssize_t n = read(file.fd, out + got, bytes - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return kShortRead;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// Each pass resumes after the bytes already stored, since write may take only part. The caller
// learns that the transfer fell short, not by how much.
int PosixWrite(FileHandle file, const void* data, std::size_t bytes) {
    std::size_t done = 0;
    const auto* in = static_cast<const char*>(data);
    while (done < bytes) {
        const ssize_t n = write(file.fd, in + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk or quota stores too few bytes, as DOS reports it, rather than failing.
            return errno == ENOSPC || errno == EDQUOT ? kShortWrite : errno;
        }
        // Without this a write that stores nothing would loop forever.
        if (n == 0) return kShortWrite;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixSeek(FileHandle file, std::uint64_t offset) {
    // off_t is signed: a larger offset could turn negative in the cast below.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    return lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int PosixSize(FileHandle file, std::uint64_t& size) {
    struct stat st {};
    if (fstat(file.fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int PosixSync(FileHandle file) {
    if (fsync(file.fd) == 0) return 0;
    // Space some file systems only find short of when the data goes out.
    return errno == ENOSPC || errno == EDQUOT ? kShortWrite : errno;
}

int PosixClose(FileHandle file) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    return close(file.fd) != 0 ? errno : 0;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
std::string PathDirectory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Empty for a path that ends in a slash, which PosixResolve refuses.
static std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root already ends in a slash; joining it like other folders would give "//name".
std::string PathJoin(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// realpath settles any path that exists. Otherwise each round either follows one dangling link and
// tries again, or finds the last part missing and resolves its folder instead. real is set only on
// success.
int PosixResolve(const std::string& name, std::string& real) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    std::string path = name;
    if (path.empty()) return ENOENT;
    for (int links = 0; links <= kMaxLinks; ++links) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
            return 0;
        }
        if (errno != ENOENT) return errno;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) continue;  // made by another copy meanwhile
            // A link to a file not made yet: follow it by hand, relative to the link's folder.
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            // readlink cuts a long target silently and adds no terminator. The spare byte exposes
            // that: for a size of 5 the buffer is 6, so n of 6 means the link changed after lstat,
            // and the round starts over.
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return errno;
            if (static_cast<std::size_t>(n) >= target.size()) continue;  // grew meanwhile
            target.resize(static_cast<std::size_t>(n));
            // A link /a/l to "b/c" becomes "/a/b/c"; an absolute target replaces the whole path.
            path = (!target.empty() && target[0] == '/') ? target
                                                         : PathJoin(PathDirectory(path), target);
            continue;
        }
        if (errno != ENOENT) return errno;
        // The last part does not exist: the folder it would go in must.
        const std::string last = LastPart(path);
        // None of these can name a new file.
        if (last.empty() || last == "." || last == "..") return ENOENT;
        // Resolves links in the folder part too; a missing folder ends here with ENOENT.
        char* folder = realpath(PathDirectory(path).c_str(), nullptr);
        if (folder == nullptr) return errno;
        real = PathJoin(folder, last);
        std::free(folder);
        return 0;
    }
    // Links that form a loop end here once the rounds run out.
    return ELOOP;
}

int PosixWriteCheck(const std::string& path) {
    // AT_EACCESS asks with the effective user and group, as open does; plain access would use the
    // real ones.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    return errno == ENOENT ? 0 : errno;
}

int PosixOpenDescriptor(const std::string& name, int flags, unsigned mode) {
    return open(name.c_str(), flags, static_cast<mode_t>(mode));
}

int PosixRename(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// lstat keeps a symbolic link at name from counting as the file it points to. A failed lookup also
// gives false.
bool SameFileAs(int fd, const std::string& name) {
    struct stat open {
    }, named{};
    return fstat(fd, &open) == 0 && lstat(name.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// stat follows links, so a link and its target count as one file here, unlike in SameFileAs.
bool SameFiles(const std::string& a, const std::string& b) {
    struct stat one {
    }, other{};
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string PosixErrorText(int error) { return FileErrorText(error); }

// Falls back to the name as given when the current directory cannot be read; "." and ".." parts
// stay in the result.
std::string PosixFullPath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    char* here = getcwd(nullptr, 0);
    if (here == nullptr) return name;
    std::string full = PathJoin(here, name);
    std::free(here);
    return full;
}

}  // namespace platform
