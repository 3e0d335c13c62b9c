// SPDX-License-Identifier: MIT
// server/core/client_address.h: which address a request is from, through the proxies we trust.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// An IPv4 address is kept as its IPv4-mapped IPv6 form, so one match covers both spellings.
using IpAddress = std::array<std::uint8_t, 16>;

std::optional<IpAddress> ParseIp(std::string_view text);
std::string IpText(const IpAddress& ip);  // IPv4 in dotted form, IPv6 as inet_ntop writes it

class TrustedProxies {
public:
    // "CIDR[,CIDR...]" (a bare address is one host); false with a one-line reason.
    bool Parse(std::string_view list, std::string& error);
    bool Contains(std::string_view address) const;
    bool Empty() const { return nets_.empty(); }

private:
    struct Net {
        IpAddress base;
        int bits;  // of the 128
    };
    std::vector<Net> nets_;
};

// The client behind `peer`: the nearest address in X-Forwarded-For (its fields joined by commas,
// nearest last) that is not a trusted proxy, when `peer` is one; otherwise `peer` itself. A
// field that is no address ends the walk, so a forged list can only name the proxy itself.
std::string ClientAddress(const TrustedProxies& proxies, const std::string& peer,
                          std::string_view forwardedFor);

}  // namespace server
