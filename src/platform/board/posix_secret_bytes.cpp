// SPDX-License-Identifier: MIT
// platform/board/posix_secret_bytes.cpp: the secret's bytes from getrandom.
#include "platform/board/secret_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace platform::board {

bool SecretBytes(unsigned char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace platform::board
