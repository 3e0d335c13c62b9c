// SPDX-License-Identifier: MIT
// server/store/secrets.h: random ids and tokens from the kernel, their hashes, and comparing them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// `bytes` bytes from getrandom(2), as lowercase hex. Throws if the kernel gives none.
std::string RandomHex(std::size_t bytes);
std::uint64_t RandomNumber();
// What the board keeps of a player token: hex SHA-256.
std::string TokenHash(std::string_view token);
// Equal strings, in a time that depends only on their lengths.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace server
