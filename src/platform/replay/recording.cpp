// platform/replay/recording.cpp: streaming the replay to FILE.part and putting it in place at the end.
#include "platform/replay/recording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/posix_files.h"

namespace platform::replay {
namespace {

int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void SyncDirectory(const std::string& path) {
    const int dir = open(PathDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// What stands at path, when it is not something a replay may be written over.
const char* NotAFile(const std::string& path) {
    struct stat st {};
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
    if (fd_ >= 0) close(fd_);
}

bool Recording::Start(const std::string& path, std::string& error) {
    if (path.empty()) return true;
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
    do fd = open(partPath_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = what + "cannot write " + partPath_ + ": " + FileErrorText(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = what + partPath_ + " is not a regular file; it is left as it is";
        return false;
    }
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
    return true;
}

void Recording::Add(std::string_view line) {
    if (full_) return;
    if (text_.size() + line.size() > kMaxRecordBytes) {
        full_ = true;  // the game goes on; the end says what became of the file
        Report("the replay has reached 16 MiB: the rest of the run is not recorded");
        return;
    }
    text_ += line;
    if (fd_ < 0 || writeFailed_) return;
    if (const int e = WriteAll(fd_, line); e != 0) {
        writeFailed_ = true;
        Report("writing the replay " + partPath_ + " failed: " + WriteErrorText(e) + "; the game goes on");
    }
}

void Recording::Finish(const std::string& outcome) {
    Add(outcome);
    if (fd_ < 0) return;
    std::string why;
    int error = 0;
    if (full_) why = "longer than 16 MiB";
    else if (writeFailed_) why = "a write failed";
    else if (fsync(fd_) != 0) error = errno;
    else if (rename(partPath_.c_str(), path_.c_str()) != 0) error = errno;
    close(fd_);
    fd_ = -1;
    if (error != 0) why = WriteErrorText(error);
    if (!why.empty()) {
        Report("--record=" + path_ + ": not finished (" + why + "); what was recorded is in " + partPath_);
        return;
    }
    SyncDirectory(path_);
}

int CreateExclusive(const std::string& path, std::string_view bytes) {
    return PosixCreateExclusive(path, [&](std::vector<std::uint8_t>& contents) {
        contents.assign(bytes.begin(), bytes.end());
        return 0;
    });
}

}  // namespace platform::replay
