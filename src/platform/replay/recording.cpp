// SPDX-License-Identifier: MIT
// platform/replay/recording.cpp: streaming the replay to FILE.part and putting it in place at the end.
#include "platform/replay/recording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/host/posix_files.h"
#include "platform/host/signals.h"

namespace platform::replay {

// Keeps the text of a run while it is being made, either in a named FILE.part that ends up as FILE
// or in a nameless spill file with a memory buffer before it. Start picks between the two, Add
// appends line by line, and Finish adds the outcome and, for a named recording, syncs and renames.
// Failures after Start do not stop the run: they set flags or shrink what can be kept, and
// Keepable and Finish act on them later. All bytes for a descriptor go through WriteAll, which
// carries on after short and interrupted writes.
int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Taken as a full disk; carrying on without progress could loop forever.
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

// Makes the rename itself durable, as a new name lives in the directory. Best effort: by then the
// file is in place, so errors are not reported.
void SyncDirectory(const std::string& path) {
    const int dir = open(PathDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// What stands at path, when it is not something a replay may be written over.
const char* NotAFile(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would report its target.
    if (lstat(path.c_str(), &st) != 0) return nullptr;  // free (or unreachable: the open says why)
    if (S_ISREG(st.st_mode)) return nullptr;
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

}  // namespace

std::string WriteErrorText(int error) {
    return FileErrorText(error == ENOSPC || error == EDQUOT ? kShortWrite : error);
}

Recording::~Recording() {
    if (partFd_ >= 0 && size_ == 0) Abandon();  // refused after it was made: nothing to keep
    if (partFd_ >= 0) close(partFd_);
    if (spillFd_ >= 0) close(spillFd_);
}

bool Recording::Start(const std::string& path, const std::string& spillDir, std::string& error) {
    spillDir_ = spillDir;
    if (path.empty()) {
        // No name, so nothing is left behind; where that cannot be, memory serves.
        spillFd_ = open(spillDir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        return true;
    }
    const std::string what = "--record=" + path + ": ";
    path_ = path;
    partPath_ = path + ".part";
    for (const std::string& name : {path_, partPath_}) {
        if (const char* kind = NotAFile(name)) {
            error = what + name + " is " + kind + ", not a regular file; it is left as it is";
            return false;
        }
    }
    // An earlier recording keeps its mode; one its owner made read-only is not replaced.
    unsigned mode = 0644;
    bool exactMode = false;
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) {
        if ((st.st_mode & 0222) == 0 || access(path_.c_str(), W_OK) != 0) {
            error = what + path_ + " is read-only; it is left as it is";
            return false;
        }
        mode = st.st_mode & 0777;
        exactMode = true;
    }
    if (!MakePart(what, mode, exactMode, error)) return false;
    named_ = true;
    NoteUnfinishedRecording(path_, partPath_);
    return true;
}

// FILE.part made new, or a stale one of ours first removed: never another's file written through.
bool Recording::MakePart(const std::string& what, unsigned mode, bool exactMode,
                         std::string& error) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = -1;
        do
            fd = PosixOpenDescriptor(partPath_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            // Another copy that took this name for a stale one's has it now.
            if (!locked || !SameFileAs(fd, partPath_)) {
                close(fd);
                error = what + "another copy is recording to " + partPath_;
                return false;
            }
            // The umask took its bits from an earlier recording's mode; it is carried whole.
            if (exactMode && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
                const int e = errno;
                close(fd);
                unlink(partPath_.c_str());
                error = what + "cannot write " + partPath_ + ": " + FileErrorText(e);
                return false;
            }
            partFd_ = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = what + "cannot write " + partPath_ + ": " + FileErrorText(errno);
            return false;
        }
        // Left by a run that ended without finishing: ours to remove only if nobody else's.
        do fd = PosixOpenDescriptor(partPath_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            const char* kind = errno == ELOOP ? "a symbolic link" : NotAFile(partPath_);
            error = what + partPath_ +
                    (kind != nullptr ? std::string(" is ") + kind + ", not a regular file"
                                     : ": " + FileErrorText(errno)) +
                    "; it is left as it is";
            return false;
        }
        struct stat st {};
        std::string refusal;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            refusal = partPath_ + " is not a regular file; it is left as it is";
        } else if (st.st_uid != geteuid()) {
            refusal = partPath_ + " belongs to another user; it is left as it is";
        } else if (st.st_nlink != 1) {
            refusal = partPath_ + " has another name (a hard link); it is left as it is";
        } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            refusal = "another copy is recording to " + partPath_;
        } else if (SameFileAs(fd, partPath_) && unlink(partPath_.c_str()) != 0 && errno != ENOENT) {
            refusal = "cannot remove the unfinished " + partPath_ + ": " + FileErrorText(errno);
        }
        close(fd);
        if (!refusal.empty()) {
            error = what + refusal;
            return false;
        }
    }
    error = what + "another copy is recording to " + partPath_;
    return false;
}

constexpr std::size_t kSpillBlock = 65536;

void Recording::Add(std::string_view line) {
    if (full_) return;
    if (size_ + line.size() > kMaxRecordBytes) {
        full_ = true;  // the game goes on; the end says what became of the file
        if (named_) Report("the replay has reached 16 MiB: the rest of the run is not recorded");
        return;
    }
    size_ += line.size();
    if (!named_ || writeFailed_) {
        Keep(line);
        return;
    }
    if (const int e = WriteAll(partFd_, line); e != 0) {
        writeFailed_ = true;
        writeError_ = e;
        Report("writing the replay " + partPath_ + " failed: " + WriteErrorText(e) +
               "; the game goes on");
        KeepOffThePart(line);
    }
}

// Beyond a kept replay's size the text has no use without a file of its own.
void Recording::Keep(std::string_view line) {
    if (size_ > kMaxKeptBytes + kSpillBlock || !keptLost_.empty()) return;
    pending_ += line;
    if (spillFd_ < 0 || pending_.size() < kSpillBlock) return;
    if (const int e = WriteAll(spillFd_, pending_); e != 0) {
        SpillFailed(e);
        return;
    }
    spilled_ += pending_.size();
    pending_.clear();
}

// The nameless file cannot take more: what it holds comes back, and the rest stays in memory.
void Recording::SpillFailed(int error) {
    std::string back(spilled_, '\0');
    std::size_t at = 0;
    while (at < spilled_) {
        const ssize_t n = pread(spillFd_, back.data() + at, spilled_ - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    close(spillFd_);
    spillFd_ = -1;
    if (at < spilled_) {
        keptLost_ = "writing it in the game directory failed: " + WriteErrorText(error);
        pending_.clear();
        return;
    }
    pending_.insert(0, back);
    spilled_ = 0;
}

// FILE.part has stopped taking lines: the games' replays go on from what it did take.
void Recording::KeepOffThePart(std::string_view line) {
    const std::size_t before = size_ - line.size();
    if (size_ > kMaxKeptBytes) return;
    pending_.assign(before, '\0');
    std::size_t at = 0;
    while (at < before) {
        const ssize_t n = pread(partFd_, pending_.data() + at, before - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    if (at < before) {
        keptLost_ = "reading back " + partPath_ + " failed";
        pending_.clear();
        return;
    }
    spillFd_ = open(spillDir_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    Keep(line);
}

std::string Recording::KeepLoss() const {
    if (size_ > kMaxKeptBytes) return "longer than 1 MiB";
    return keptLost_;
}

int Recording::CopyTo(int out) const {
    return CopyTo([out](std::string_view bytes) { return WriteAll(out, bytes); });
}

int Recording::CopyTo(const std::function<int(std::string_view)>& sink) const {
    if (!Keepable()) return EFBIG;
    const bool fromPart = named_ && !writeFailed_;
    const int fd = fromPart ? partFd_ : spillFd_;
    const std::size_t stored = fromPart ? size_ : fd >= 0 ? spilled_ : 0;
    char block[16384];
    for (std::size_t at = 0; at < stored;) {
        const ssize_t n =
            pread(fd, block, std::min(sizeof block, stored - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;  // cut short under us
        if (const int e = sink(std::string_view(block, static_cast<std::size_t>(n)))) return e;
        at += static_cast<std::size_t>(n);
    }
    return fromPart ? 0 : sink(pending_);
}

void Recording::Finish(const std::string& outcome) {
    Add(outcome);
    if (!named_) return;
    std::string why;
    int error = 0;
    if (full_) why = "longer than 16 MiB";
    else if (writeFailed_) why = WriteErrorText(writeError_);
    else if (fsync(partFd_) != 0) error = errno;
    else error = PosixRename(partPath_, path_);
    close(partFd_);
    partFd_ = -1;
    if (error != 0) why = WriteErrorText(error);
    if (!why.empty()) {
        Report("--record=" + path_ + ": not finished (" + why + "); what was recorded is in " +
               partPath_);
        ForgetUnfinishedRecording();
        return;
    }
    ForgetUnfinishedRecording();
    SyncDirectory(path_);
}

void Recording::Abandon() {
    if (!named_ || partFd_ < 0) return;  // a finished run's FILE.part holds what it recorded
    unlink(partPath_.c_str());
    close(partFd_);
    partFd_ = -1;
    named_ = false;
    ForgetUnfinishedRecording();
}

}  // namespace platform::replay
