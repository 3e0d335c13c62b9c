// SPDX-License-Identifier: MIT
// server/core/log.cpp: one line per event on stderr, whole lines even from many threads.
#include "server/core/log.h"

#include <unistd.h>

#include <mutex>

namespace server {

void Log(const std::string& line) {
    static std::mutex mutex;
    std::string text = "fizzlark-server: " + line;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    text += '\n';
    std::lock_guard lock(mutex);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace server
