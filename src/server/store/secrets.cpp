// SPDX-License-Identifier: MIT
// server/store/secrets.cpp: random ids and tokens from the kernel, their hashes, and comparing them.
#include "server/store/secrets.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/replay/sha256.h"

namespace server {
namespace {

// Turns the kernel's random bytes into hex text or a 64-bit number, and hashes and compares
// tokens. Both generators fill their buffer through this loop, which carries on after a short read
// or an interrupting signal and throws on other failures, so neither returns a partly filled
// result.
void Fill(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    Fill(raw.data(), raw.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // High half first, so each byte gives two characters: 0x3f becomes "3f".
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::uint64_t RandomNumber() {
    unsigned char raw[8];
    Fill(raw, sizeof raw);
    std::uint64_t v = 0;
    for (unsigned char c : raw) v = v << 8 | c;
    return v;
}

std::string TokenHash(std::string_view token) {
    return platform::replay::DigestHex(platform::replay::Sha256(token));
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Gathers the differing bits of all pairs: comparing "ab" with "aa" leaves 0x03.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(
            diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return diff == 0;
}

}  // namespace server
