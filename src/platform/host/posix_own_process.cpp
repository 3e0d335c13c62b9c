// SPDX-License-Identifier: MIT
// platform/host/posix_own_process.cpp: /proc/self's command line and executable.
#include "platform/host/own_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Reads this process's argument list back from /proc and can start the same executable again with
// such a list. The vector from OwnArguments has the program name first, which is the form ExecSelf
// hands to execv.
constexpr std::size_t kMaxCommandLineBytes = 1 << 20;

std::optional<std::vector<std::string>> OwnArguments() {
    // Its size says 0 whatever it holds: read until the end.
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text(std::in_place);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The size is tested before each append, so text can pass the limit by one buffer at most;
        // the check after the loop then refuses it.
        if (n <= 0 || text->size() > kMaxCommandLineBytes) break;
        text->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (text->empty() || text->size() > kMaxCommandLineBytes) return std::nullopt;
    if (text->back() == '\0') text->pop_back();
    std::vector<std::string> args;
    std::size_t from = 0;
    while (from < text->size()) {
        const std::size_t end = text->find('\0', from);
        // Without a further NUL, end is npos and the huge length is clamped by substr to the rest
        // of the text.
        args.push_back(text->substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return args;
}

void ExecSelf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only when it fails, so a caller that gets control back is still the old
    // process. The pointers in argv borrow from args.
    execv("/proc/self/exe", argv.data());
}

}  // namespace platform
