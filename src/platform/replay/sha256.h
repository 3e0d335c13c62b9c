// SPDX-License-Identifier: MIT
// platform/replay/sha256.h: SHA-256, to name the files a replay was made with and ended with.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::replay {

using Digest = std::array<std::uint8_t, 32>;

Digest Sha256(std::string_view bytes);
std::string DigestHex(const Digest& digest);  // 64 lowercase hex digits

}  // namespace platform::replay
