// SPDX-License-Identifier: MIT
// platform/board/secret_bytes.h: random bytes fit for a secret, from the system's own source.
#pragma once
#include <cstddef>

namespace platform::board {

// Fills out with n bytes from the system's cryptographic generator; false when it gives none.
bool SecretBytes(unsigned char* out, std::size_t n);

}  // namespace platform::board
