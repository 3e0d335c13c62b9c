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

// Without Finish there is no rename, so a named recording stays behind as FILE.part.
Recording::~Recording() {
    if (fd_ >= 0) close(fd_);
}

bool Recording::Start(const std::string& path, const std::string& spillDir, std::string& error) {
    if (path.empty()) {
        // No name, so nothing is left behind; where that cannot be, memory serves.
        fd_ = open(spillDir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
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
    int fd = -1;
    // No O_TRUNC here: another copy may be recording to this file, and its text must survive until
    // the lock is won. O_NONBLOCK keeps the open from hanging on a FIFO, and O_RDWR lets CopyTo
    // read the text back.
    do fd = open(partPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = what + "cannot write " + partPath_ + ": " + FileErrorText(errno);
        return false;
    }
    // Checked again on the open descriptor, because the name may have come to mean something else
    // since NotAFile looked.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = what + partPath_ + " is not a regular file; it is left as it is";
        return false;
    }
    // Only a lock held elsewhere refuses the start; where locking fails for another reason the
    // recording goes on without it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        error = what + "another copy is recording to " + partPath_;
        return false;
    }
    if (ftruncate(fd, 0) != 0) {
        error = what + "cannot write " + partPath_ + ": " + WriteErrorText(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    named_ = true;
    return true;
}

constexpr std::size_t kSpillBlock = 65536;

void Recording::Add(std::string_view line) {
    if (full_) return;
    // The line is dropped whole and so is every later one, so what is stored remains an unbroken
    // beginning of the run.
    if (size_ + line.size() > kMaxRecordBytes) {
        full_ = true;  // the game goes on; the end says what became of the file
        if (named_) Report("the replay has reached 16 MiB: the rest of the run is not recorded");
        return;
    }
    size_ += line.size();
    if (!named_) {
        // Beyond a kept replay's size the text has no use without a file of its own.
        if (size_ <= kMaxKeptBytes + kSpillBlock) pending_ += line;
        if (fd_ >= 0 && pending_.size() >= kSpillBlock) {
            if (WriteAll(fd_, pending_) != 0) {
                close(fd_);
                fd_ = -1;
                size_ = kMaxKeptBytes + 1;  // what was written is lost: keep no replay from it
            }
            pending_.clear();
        }
        return;
    }
    if (writeFailed_) return;
    if (const int e = WriteAll(fd_, line); e != 0) {
        writeFailed_ = true;
        Report("writing the replay " + partPath_ + " failed: " + WriteErrorText(e) +
               "; the game goes on");
    }
}

bool Recording::Keepable() const { return size_ <= kMaxKeptBytes && !(named_ && writeFailed_); }

int Recording::CopyTo(int out) const {
    return CopyTo([out](std::string_view bytes) { return WriteAll(out, bytes); });
}

int Recording::CopyTo(const std::function<int(std::string_view)>& sink) const {
    if (!Keepable()) return EFBIG;
    if (fd_ < 0) return sink(pending_);
    // How much of the text is in the file. With 65,600 bytes added and the last 64 still pending,
    // the nameless file holds 65,536; a named file has no pending part.
    const std::size_t stored = size_ - (named_ ? 0 : pending_.size());
    char block[16384];
    for (std::size_t at = 0; at < stored;) {
        // pread leaves the file offset alone, so the next Add still appends at the end.
        const ssize_t n =
            pread(fd_, block, std::min(sizeof block, stored - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;  // cut short under us
        if (const int e = sink(std::string_view(block, static_cast<std::size_t>(n)))) return e;
        at += static_cast<std::size_t>(n);
    }
    return named_ ? 0 : sink(pending_);
}

void Recording::Finish(const std::string& outcome) {
    Add(outcome);
    if (!named_) return;
    std::string why;
    int error = 0;
    // The order matters: the data is synced before the rename, so FILE never gets replaced by text
    // that may not have reached the disk. The first failure ends the chain and leaves FILE as it
    // was.
    if (full_) why = "longer than 16 MiB";
    else if (writeFailed_) why = "a write failed";
    else if (fsync(fd_) != 0) error = errno;
    else if (rename(partPath_.c_str(), path_.c_str()) != 0) error = errno;
    // Closed only after the rename, as closing gives up the lock on FILE.part.
    close(fd_);
    fd_ = -1;
    if (error != 0) why = WriteErrorText(error);
    if (!why.empty()) {
        Report("--record=" + path_ + ": not finished (" + why + "); what was recorded is in " +
               partPath_);
        return;
    }
    SyncDirectory(path_);
}

}  // namespace platform::replay
