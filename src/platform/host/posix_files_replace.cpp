// SPDX-License-Identifier: MIT
// platform/host/posix_files_replace.cpp: replacing a file's contents so that no failure or crash loses
// them, and removing what a killed save left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/host/posix_files.h"
#include "platform/host/signals.h"

namespace platform {
namespace {

constexpr char kTempPrefix[] = ".fizzlark-";
constexpr char kTempSuffix[] = ".tmp";
constexpr time_t kStaleSeconds = 3600;  // older than any save that is still running
constexpr long kLockPollNs = 10000000;  // 10 ms between tries while another copy saves

int Full(int error) { return error == ENOSPC || error == EDQUOT ? kShortWrite : error; }

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int Close() {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        const int code = fd_ >= 0 && close(fd_) != 0 ? errno : 0;
        fd_ = -1;
        return code;
    }

private:
    int fd_ = -1;
};

// ".fizzlark-PID-HEX-N.tmp", as CreateTemp makes them; gives the PID.
bool IsTempName(const char* leaf, long& pid) {
    const std::size_t length = std::strlen(leaf);
    const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (length <= prefix + suffix || std::strncmp(leaf, kTempPrefix, prefix) != 0 ||
        std::strcmp(leaf + length - suffix, kTempSuffix) != 0)
        return false;
    const std::string middle(leaf + prefix, length - prefix - suffix);
    unsigned long long stamp = 0;
    unsigned attempt = 0;
    int used = 0;
    if (std::sscanf(middle.c_str(), "%ld-%llx-%u%n", &pid, &stamp, &attempt, &used) != 3)
        return false;
    if (static_cast<std::size_t>(used) != middle.size() || pid <= 0) return false;
    char again[64];
    std::snprintf(again, sizeof again, "%ld-%llx-%u", pid, stamp, attempt);
    return middle == again;  // nothing but the digits the program writes
}

int CreateTemp(const std::string& directory, unsigned mode, bool exactMode, Descriptor& file,
               std::string& name) {
    const auto stamp = static_cast<unsigned long long>(RealTimeNs());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char leaf[80];
        std::snprintf(leaf, sizeof leaf, "%s%ld-%llx-%u%s", kTempPrefix,
                      static_cast<long>(getpid()), stamp, attempt, kTempSuffix);
        const std::string candidate = PathJoin(directory, leaf);
        NoteTempFile(candidate);
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode & 07777u));
        if (fd < 0) {
            const int code = errno;
            ForgetTempFile();
            if (code == EEXIST || code == EINTR) continue;
            return Full(code);  // no inodes left is a full disk too
        }
        file.Reset(fd);
        name = candidate;
        // The umask may have taken bits away; a copy must carry the original's mode exactly.
        if (exactMode && fchmod(fd, static_cast<mode_t>(mode & 07777u)) != 0) return errno;
        return 0;
    }
    return EEXIST;
}

void DropTemp(Descriptor& file, const std::string& name) {
    file.Reset();
    if (!name.empty()) unlink(name.c_str());
    ForgetTempFile();
}

int WriteAll(int fd, const std::vector<std::uint8_t>& data) {
    return PosixWrite(FileHandle{fd}, data.data(), data.size());
}

int SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = fsync(fd) != 0 ? errno : 0;
    close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (code == EINVAL || code == ENOTSUP) code = 0;
    return code;
}

// Puts the written temporary file at `real` without replacing anything that got there first.
int LinkIntoPlace(const std::string& temp, const std::string& real) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // The file system has no such rename: a hard link fails the same way on a taken name.
    if (link(temp.c_str(), real.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    // No hard links either (the page's file system answers EMLINK): a plain rename, which only
    // a second copy of the program writing the same new name at once could race.
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
    return rename(temp.c_str(), real.c_str()) != 0 ? errno : 0;
}

int CreateWhole(const std::string& real, const std::function<int(int fd)>& write,
                bool takenIsError) {
    const std::string directory = PathDirectory(real);
    Descriptor temp;
    std::string tempName;
    int error = CreateTemp(directory, 0666, false, temp, tempName);
    if (error == 0) error = write(temp.get());
    if (error == 0) error = PosixSync(FileHandle{temp.get()});
    if (error == 0) error = temp.Close();
    if (error == 0) error = LinkIntoPlace(tempName, real);
    if (error == EEXIST && !takenIsError)
        error = 0;  // another copy made it meanwhile: that one stays
    if (error != 0) {
        DropTemp(temp, tempName);
        return error;
    }
    unlink(tempName.c_str());  // still there only when the other copy won
    ForgetTempFile();
    return SyncDirectory(directory);
}

// Waits for the advisory lock, asking giveUp between tries.
int LockExclusive(int fd, const std::function<bool()>& giveUp) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        // A file system without locks: save as before, unlocked.
        if (errno == ENOLCK || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
        if (errno != EWOULDBLOCK) return errno;
        if (giveUp && giveUp()) return EINTR;
        const timespec pause{0, kLockPollNs};
        nanosleep(&pause, nullptr);
    }
}

// The file at `real`, open for reading and writing and locked; another copy may have renamed
// a new file there while this one waited, and then that one is opened instead.
int OpenLocked(const std::string& real, const std::function<bool()>& giveUp, Descriptor& file,
               struct stat& st) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = -1;
        if (const int error = OpenRegular(real, O_RDWR, fd)) return error;
        file.Reset(fd);
        if (const int error = LockExclusive(fd, giveUp)) return error;
        struct stat now {};
        if (fstat(fd, &st) != 0) return errno;
        if (stat(real.c_str(), &now) != 0) {
            if (errno != ENOENT) return errno;
            continue;
        }
        if (now.st_dev == st.st_dev && now.st_ino == st.st_ino) return 0;
    }
    return EAGAIN;
}

int ReadWhole(int fd, std::vector<std::uint8_t>& contents) {
    contents.resize(kReplaceReadLimit);
    std::size_t got = 0;
    while (got < contents.size()) {
        const ssize_t n =
            pread(fd, contents.data() + got, contents.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    contents.resize(got);
    return 0;
}

// Shared score files: the folder is not ours to write in, the file is. Not atomic, but locked
// and synced, and it keeps the file's owner, mode and links as they are.
int RewriteInPlace(int fd, const std::vector<std::uint8_t>& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n =
            pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Full(errno);
        }
        if (n == 0) return kShortWrite;
        done += static_cast<std::size_t>(n);
    }
    if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return errno;
    return PosixSync(FileHandle{fd});
}

enum class Outcome { Done, InPlace };

// The new contents in a file beside the old one, carrying its mode and owner, renamed over it.
int WriteBeside(const std::string& real, const struct stat& st,
                const std::vector<std::uint8_t>& contents, Outcome& outcome) {
    outcome = Outcome::Done;
    const std::string directory = PathDirectory(real);
    Descriptor temp;
    std::string tempName;
    int error = CreateTemp(directory, static_cast<unsigned>(st.st_mode), true, temp, tempName);
    if (tempName.empty() && (error == EACCES || error == EPERM || error == EROFS)) {
        outcome = Outcome::InPlace;
        return 0;
    }
    if (error == 0) {
        struct stat mine {};
        if (fstat(temp.get(), &mine) != 0) {
            error = errno;
        } else if (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) {
            // chown clears the set-id bits, so the mode goes on again after it.
            if (fchown(temp.get(), st.st_uid, st.st_gid) != 0 ||
                fchmod(temp.get(), st.st_mode & 07777) != 0) {
                // The owner cannot be kept: rewriting in place keeps it.
                DropTemp(temp, tempName);
                outcome = Outcome::InPlace;
                return 0;
            }
        }
    }
    if (error == 0) error = WriteAll(temp.get(), contents);
    if (error == 0) error = PosixSync(FileHandle{temp.get()});
    if (error == 0) error = temp.Close();
    if (error == 0 && rename(tempName.c_str(), real.c_str()) != 0) error = errno;
    if (error != 0) {
        DropTemp(temp, tempName);
        return error;
    }
    ForgetTempFile();
    return SyncDirectory(directory);
}

int UpdateLocked(const std::string& real, const FileEditor& edit,
                 const std::function<bool()>& giveUp) {
    Descriptor file;
    struct stat st {};
    if (const int error = OpenLocked(real, giveUp, file, st)) return error;
    RemoveStaleTempFiles(PathDirectory(real));  // no save of another copy runs now
    std::vector<std::uint8_t> contents;
    if (const int error = ReadWhole(file.get(), contents)) return error;
    if (const int error = edit(contents)) return error;
    // A renamed copy would leave the other names of a hard-linked file with the old table.
    Outcome outcome = Outcome::InPlace;
    if (st.st_nlink <= 1) {
        if (const int error = WriteBeside(real, st, contents, outcome)) return error;
    }
    int error = outcome == Outcome::InPlace ? RewriteInPlace(file.get(), contents) : 0;
    const int closed = file.Close();  // and with it the lock
    return error != 0 ? error : closed;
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
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(folder)) {
        long pid = 0;
        if (!IsTempName(entry->d_name, pid) || pid == static_cast<long>(getpid())) continue;
        struct stat st {};
        if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        const bool gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (gone || now - st.st_mtime > kStaleSeconds) unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

}  // namespace platform
