// platform/posix_files.cpp: file calls on POSIX with errno results, loops over partial transfers.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {

// Wraps POSIX file calls so that each reports 0 for success or a code: an errno value, or
// kShortRead and kShortWrite for transfers that end early. Output arguments for handles, sizes,
// modes and names are set only on success, while PosixRead keeps its count current throughout. The
// path helpers find the real file behind a name, and the temporary-file, rename and sync calls can
// be combined to replace a file by a finished copy.
int PosixOpen(const std::string& name, OpenMode mode, FileHandle& file) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::WriteExisting: flags |= O_WRONLY; break;
        case OpenMode::CreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do fd = open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    file.fd = fd;
    return 0;
}

int PosixRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) {
    got = 0;
    auto* out = static_cast<char*>(buffer);
    // read may deliver less than asked for, so the loop goes on behind what has arrived. On an
    // error or at the end of the file, got still tells how many bytes of the buffer are filled.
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

int PosixWrite(FileHandle file, const void* data, std::size_t bytes) {
    std::size_t done = 0;
    const auto* in = static_cast<const char*>(data);
    while (done < bytes) {
        const ssize_t n = write(file.fd, in + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk stores too few bytes, as DOS reports it, rather than failing.
            return errno == ENOSPC ? kShortWrite : errno;
        }
        if (n == 0) return kShortWrite;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixSeek(FileHandle file, std::uint64_t offset) {
    // A larger offset would turn negative in the cast to off_t.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    return lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int PosixSize(FileHandle file, std::uint64_t& size) {
    struct stat st {};
    if (fstat(file.fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int PosixSync(FileHandle file) { return fsync(file.fd) != 0 ? errno : 0; }

int PosixClose(FileHandle file) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    return close(file.fd) != 0 ? errno : 0;
}

// Gives "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt", so the result can be opened as
// a folder in each case.
static std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string Join(const std::string& directory, const std::string& name) {
    // The root already ends in a slash; adding another would give "//name".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Finds the absolute path of a file that exists or could be created. realpath settles existing
// files; otherwise a dangling link is followed one step per pass, and a missing last part is
// joined to its resolved folder. If "saves/a" links to "../b", the next pass tries "saves/../b".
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
        // Only a missing file leads on to the steps below; a refused folder or a loop of links is
        // reported as it is.
        if (errno != ENOENT) return errno;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) return ENOENT;
            // A link to a file not made yet: follow it by hand, relative to the link's folder.
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return errno;
            // readlink cuts off a long target without an error. The buffer has one spare byte, so
            // a full one means the target may be incomplete, and the link is read again, at the
            // cost of one pass.
            if (static_cast<std::size_t>(n) >= target.size()) continue;  // grew meanwhile
            target.resize(static_cast<std::size_t>(n));
            path = (!target.empty() && target[0] == '/') ? target : Join(DirectoryOf(path), target);
            continue;
        }
        if (errno != ENOENT) return errno;
        // The last part does not exist: the folder it would go in must.
        const std::string last = LastPart(path);
        // A path ending in a slash, "." or ".." names a folder, not a file that could be created.
        if (last.empty() || last == "." || last == "..") return ENOENT;
        char* folder = realpath(DirectoryOf(path).c_str(), nullptr);
        if (folder == nullptr) return errno;
        real = Join(folder, last);
        std::free(folder);
        return 0;
    }
    return ELOOP;
}

int PosixModeOf(FileHandle file, unsigned& mode) {
    struct stat st {};
    if (fstat(file.fd, &st) != 0) return errno;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    mode = static_cast<unsigned>(st.st_mode) & 07777u;
    return 0;
}

// Creates a new file under a name made of process id, time and attempt number. On success the
// caller owns both the open descriptor and the file, and has to close the one and rename or remove
// the other.
int PosixCreateTemp(const std::string& directory, unsigned mode, FileHandle& file,
                    std::string& name) {
    const std::string folder = directory.empty() ? "." : directory;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto stamp = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                       static_cast<unsigned long long>(now.tv_nsec);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char leaf[64];
        std::snprintf(leaf, sizeof leaf, ".fizzlark-%ld-%llx-%u.tmp", static_cast<long>(getpid()),
                      stamp, attempt);
        const std::string candidate = Join(folder, leaf);
        // O_EXCL makes open fail if the name is taken, even by a link, so an existing file is
        // never overwritten; the next attempt uses another number.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode & 07777u));
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return errno;
        }
        // The umask may have taken bits away; the copy must carry the original's mode exactly.
        if (fchmod(fd, static_cast<mode_t>(mode & 07777u)) != 0) {
            // close and unlink may change errno, so the reason is saved first.
            const int code = errno;
            close(fd);
            unlink(candidate.c_str());
            return code;
        }
        file.fd = fd;
        name = candidate;
        return 0;
    }
    return EEXIST;
}

int PosixRename(const std::string& from, const std::string& to) {
    // An existing file at the new name is replaced in one step; across file systems the call fails
    // with EXDEV instead of copying.
    return rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

int PosixRemove(const std::string& name) { return unlink(name.c_str()) != 0 ? errno : 0; }

// Syncing a file does not cover its entry in the folder, so a rename may be lost in a power cut
// until the folder is synced too.
int PosixSyncDirectory(const std::string& directory) {
    const int fd = open(directory.empty() ? "." : directory.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Read before close, which may set errno itself.
    int code = fsync(fd) != 0 ? errno : 0;
    close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (code == EINVAL) code = 0;
    return code;
}

}  // namespace platform
