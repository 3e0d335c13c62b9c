// SPDX-License-Identifier: MIT
// platform/base/regular_files.cpp: opens that never block on a FIFO, and what error numbers mean.
#include "platform/base/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// Wraps POSIX file calls in functions that return 0 or an error number. OpenRegular opens and
// checks the type; OpenOutputStream puts its descriptor into a stdio stream and ReadSmallFile
// drains it into a string, so both inherit its refusals. A descriptor is handed on after full
// success; a failure after the open closes it first and leaves fd as it was. FileErrorText words
// the same numbers.
int OpenRegular(const std::string& path, int flags, int& fd, bool allowDevices) {
    int opened;
    do opened = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        // A FIFO opened for writing with nobody reading it.
        return errno == ENXIO ? kNotRegularFile : errno;
    }
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so the answer holds for this very file
    // even if the name now points elsewhere.
    int code = fstat(opened, &st) != 0 ? errno : 0;
    if (code == 0 && S_ISDIR(st.st_mode)) code = EISDIR;
    const bool device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
    if (code == 0 && !S_ISREG(st.st_mode) && !(allowDevices && device)) code = kNotRegularFile;
    if (code == 0) {
        const int now = fcntl(opened, F_GETFL);
        if (now < 0 || fcntl(opened, F_SETFL, now & ~O_NONBLOCK) != 0) code = errno;
    }
    if (code != 0) {
        close(opened);
        return code;
    }
    fd = opened;
    return 0;
}

int OpenOutputStream(const std::string& path, const char* mode, std::FILE*& file) {
    int fd = -1;
    if (const int code = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, fd, true)) return code;
    file = fdopen(fd, mode);
    if (file == nullptr) {
        // Copied before close, which may overwrite errno.
        const int code = errno;
        close(fd);
        return code;
    }
    return 0;
}

int ReadSmallFile(const std::string& path, std::size_t cap, std::string& text) {
    int fd = -1;
    if (const int error = OpenRegular(path, O_RDONLY, fd)) return error;
    text.clear();
    int error = 0;
    char buffer[65536];
    // Reading goes on until the text passes cap, not until it reaches it: with cap 100, a 100-byte
    // file needs one more read to see its end, and a 101-byte file leaves the loop and becomes
    // EFBIG.
    while (text.size() <= cap) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (error == 0 && text.size() > cap) error = EFBIG;
    return error;
}

// GNU's strerror_r returns its text, which need not be in the buffer; the XSI one (musl, in the
// web build) returns 0 and fills the buffer.
[[maybe_unused]] static const char* StrerrorText(const char* text, const char*) { return text; }
// The return type of strerror_r picks the overload, so one of the two stays unused on any given
// platform.
[[maybe_unused]] static const char* StrerrorText(int, const char* buffer) { return buffer; }

std::string FileErrorText(int error) {
    switch (error) {
        case kShortRead: return "the file is shorter than it should be";
        case kShortWrite: return "the disk is full, or the quota used up";
        case kNotRegularFile: return "not a regular file";
        default: break;
    }
    char buffer[128] = {};
    return StrerrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace platform
