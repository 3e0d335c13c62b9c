// SPDX-License-Identifier: MIT
// server/core/client_address.cpp: which address a request is from, through the proxies we trust.
#include "server/core/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace server {
namespace {

// Works out which address a request counts as coming from when it may have passed through listed
// proxies. Addresses are held as 16 bytes, IPv4 in its IPv6-mapped form, so one prefix comparison
// serves both families. TrustedProxies::Parse fills the list of networks, Contains looks an
// address up in it, and ClientAddress uses it to walk the forwarded header from its near end.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares byte by byte while bits remain. For a prefix of 20 the masks are ff, ff and f0, and the
// rest is ignored; a prefix of 0 matches every address.
bool InNet(const IpAddress& ip, const IpAddress& base, int bits) {
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        const int mask = bits >= 8 ? 0xff : (0xff << (8 - bits)) & 0xff;
        if ((ip[i] & mask) != (base[i] & mask)) return false;
    }
    return true;
}

}  // namespace

std::optional<IpAddress> ParseIp(std::string_view text) {
    // INET6_ADDRSTRLEN counts the closing NUL, so text of that length or more cannot be an
    // address.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string s(text);
    IpAddress ip{};
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        ip[10] = ip[11] = 0xff;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v4.s_addr);
        // s_addr is in network order, so its bytes are copied as they lie, without swapping.
        for (int i = 0; i < 4; ++i) ip[12 + i] = b[i];
        return ip;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return std::nullopt;
    for (int i = 0; i < 16; ++i) ip[i] = v6.s6_addr[i];
    return ip;
}

// A mapped address is written as plain IPv4, so both spellings of one client give the same text.
std::string IpText(const IpAddress& ip) {
    char out[INET6_ADDRSTRLEN] = {};
    const bool mapped = std::all_of(ip.begin(), ip.begin() + 10, [](auto b) { return b == 0; }) &&
                        ip[10] == 0xff && ip[11] == 0xff;
    if (mapped) {
        in_addr v4{};
        std::copy(ip.begin() + 12, ip.end(), reinterpret_cast<std::uint8_t*>(&v4.s_addr));
        inet_ntop(AF_INET, &v4, out, sizeof out);
    } else {
        in6_addr v6{};
        std::copy(ip.begin(), ip.end(), v6.s6_addr);
        inet_ntop(AF_INET6, &v6, out, sizeof out);
    }
    return out;
}

bool TrustedProxies::Parse(std::string_view list, std::string& error) {
    // Each call starts a new list. Empty text is an error as well, since its single item is empty.
    nets_.clear();
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        const std::size_t slash = item.find('/');
        const auto base = ParseIp(item.substr(0, slash));
        if (!base) {
            error = item.empty() ? "an empty entry in the list"
                                 : std::string(item) + ": not an address or ADDRESS/BITS";
            return false;
        }
        const bool v4 = item.substr(0, slash).find(':') == std::string_view::npos;
        int bits = v4 ? 32 : 128;
        if (slash != std::string_view::npos) {
            const std::string_view n = item.substr(slash + 1);
            const auto r = std::from_chars(n.data(), n.data() + n.size(), bits);
            if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size() || bits < 0 ||
                bits > (v4 ? 32 : 128)) {
                error = std::string(item) + ": the prefix length is out of range";
                return false;
            }
        }
        // The IPv4 part begins after 96 bits of the mapped form, so a /8 is kept as 104.
        nets_.push_back({*base, v4 ? bits + 96 : bits});
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

bool TrustedProxies::Contains(std::string_view address) const {
    const auto ip = ParseIp(address);
    if (!ip) return false;
    for (const Net& n : nets_)
        if (InNet(*ip, n.base, n.bits)) return true;
    return false;
}

std::string ClientAddress(const TrustedProxies& proxies, const std::string& peer,
                          std::string_view forwardedFor) {
    // A peer outside the list could write anything in the header, so the header is ignored and the
    // peer returned as given.
    if (!proxies.Contains(peer)) return peer;
    std::string client = peer;
    while (!forwardedFor.empty()) {
        // Proxies append on the right, so the nearest hop is last. With "a, b, c" and only c
        // listed, c is passed over, b is the answer and a is never read.
        const std::size_t comma = forwardedFor.rfind(',');
        const std::string_view hop =
            Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
        forwardedFor =
            comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        const auto ip = ParseIp(hop);
        // An unreadable hop ends the walk and the last good address stands.
        if (!ip) break;
        client = IpText(*ip);
        if (!proxies.Contains(client)) break;
    }
    return client;
}

}  // namespace server
