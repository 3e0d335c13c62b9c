// SPDX-License-Identifier: MIT
// platform/board/win32_secret_bytes.cpp: the secret's bytes from the system's preferred generator.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/board/secret_bytes.h"

namespace platform::board {

bool SecretBytes(unsigned char* out, std::size_t n) {
    while (n > 0) {
        const ULONG part =
            static_cast<ULONG>(std::min<std::size_t>(n, std::numeric_limits<ULONG>::max()));
        if (BCryptGenRandom(nullptr, out, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
        out += part;
        n -= part;
    }
    return true;
}

}  // namespace platform::board
