// platform/replay/recording.cpp: streaming the replay to FILE.part and putting it in place at the end.
#include "platform/replay/recording.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>

#include "platform/base/report.h"
#include <cstdlib>
#include <cstring>

namespace platform::replay {
namespace {

constexpr std::size_t kBufferBytes = 8192;

int WriteAll(int fd, const std::string& bytes) {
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

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& path) {
    const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

}  // namespace

Recording::~Recording() {
    if (map_ != nullptr) munmap(map_, mapped_);
    if (fd_ >= 0) close(fd_);
}

bool Recording::Grow(std::size_t needed) {
    constexpr std::size_t kFirstBytes = 64 * 1024;
    const std::size_t size = std::max({needed, 2 * mapped_, kFirstBytes});
    // Blocks really taken, so a full disk is an error here, not a SIGBUS at a later line.
    if (const int e = posix_fallocate(fd_, 0, static_cast<off_t>(size)); e != 0) {
        errno = e;
        return false;
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return false;
    if (map_ != nullptr) munmap(map_, mapped_);
    map_ = static_cast<char*>(map);
    mapped_ = size;
    return true;
}

bool Recording::Start(const std::string& path, std::string& error) {
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fizzlark-run-XXXXXX";
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot make a temporary file for the run's replay in " + name.substr(0, name.rfind('/')) +
                    ": " + std::strerror(errno);
            return false;
        }
        unlink(name.c_str());  // gone with the process
    } else {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // the rename at the end would fail
            error = "--record=" + path + ": is a directory, not a file";
            return false;
        }
        path_ = path;
        partPath_ = path + ".part";
        fd_ = open(partPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error = "--record=" + path + ": cannot write " + partPath_ + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void Recording::Add(const std::string& line) {
    if (fd_ < 0 || writeFailed_) return;
    if (path_.empty()) {  // no one reads it before the end: no need to write every line
        buffer_ += line;
        if (buffer_.size() < kBufferBytes) return;
    }
    int e = 0;
    if (path_.empty()) {
        e = WriteAll(fd_, buffer_);
        buffer_.clear();
    } else if (used_ + line.size() > mapped_ && !Grow(used_ + line.size())) {
        e = errno;
    } else {
        std::memcpy(map_ + used_, line.data(), line.size());
        used_ += line.size();
    }
    if (e != 0) {
        writeFailed_ = true;  // the game goes on; the end says what became of the file
        Report("writing the replay failed: " + std::string(std::strerror(e)));
    }
}

std::string Recording::Text() const {
    if (fd_ < 0 || writeFailed_) return "";
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";
        if (n == 0) return text + buffer_;  // and the lines not written out yet
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

void Recording::Finish(const std::string& outcome) {
    Add(outcome);
    if (fd_ >= 0 && !buffer_.empty() && !writeFailed_) {
        if (WriteAll(fd_, buffer_) != 0) writeFailed_ = true;
        buffer_.clear();
    }
    if (fd_ < 0 || path_.empty()) return;
    if (map_ != nullptr) munmap(map_, mapped_);
    map_ = nullptr;
    int error = writeFailed_ ? EIO : 0;
    if (error == 0 && ftruncate(fd_, static_cast<off_t>(used_)) != 0) error = errno;
    if (error == 0 && fsync(fd_) != 0) error = errno;
    if (error == 0 && rename(partPath_.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
        Report("--record=" + path_ + ": not finished (" + std::strerror(error) + "); what was recorded is in " +
               partPath_);
        return;
    }
    SyncDirectory(path_);
}

int ReplaceFile(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = WriteAll(fd, bytes);
    if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    SyncDirectory(path);
    return 0;
}

}  // namespace platform::replay
