// SPDX-License-Identifier: MIT
// Which address a request counts as from: the peer, or the client a trusted proxy names.
#include <gtest/gtest.h>

#include "server/core/client_address.h"

namespace server {
namespace {

TEST(ClientAddress, OnlyATrustedPeersForwardedForIsRead) {
    TrustedProxies proxies;
    std::string error;
    ASSERT_TRUE(proxies.Parse("10.0.0.0/8, 192.168.1.7,fd00::/8", error)) << error;
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* client;
    };
    const Case cases[] = {
        {"203.0.113.5", "198.51.100.1", "203.0.113.5"},  // not a proxy: the header is the client's
        {"10.1.2.3", "", "10.1.2.3"},
        {"10.1.2.3", "198.51.100.1", "198.51.100.1"},
        {"192.168.1.7", " 198.51.100.1 ", "198.51.100.1"},
        {"192.168.1.8", "198.51.100.1", "192.168.1.8"},
        {"::ffff:10.0.0.1", "198.51.100.1", "198.51.100.1"},  // the same proxy over IPv6
        {"fd12::1", "2001:db8::7", "2001:db8::7"},
        // What the client wrote itself lies left of what our proxies added: the nearest
        // untrusted hop is the client.
        {"10.0.0.1", "1.2.3.4, 198.51.100.1, 10.9.9.9", "198.51.100.1"},
        {"10.0.0.1", "10.0.0.2, 10.0.0.3", "10.0.0.2"},
        // A hop that is no address stops the walk at the last trusted one.
        {"10.0.0.1", "198.51.100.1, unknown", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.1, 10.0.0.5, junk", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.1,", "10.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientAddress(proxies, c.peer, c.forwarded), c.client)
            << c.peer << " forwarding '" << c.forwarded << "'";
}

TEST(ClientAddress, BadProxyListsAreRefusedWithAReason) {
    for (const char* bad : {"", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "fd00::/129", "nowhere",
                            "10.0.0.1,", "10.0.0.1, ,10.0.0.2", "10.0.0.0/-1"}) {
        TrustedProxies proxies;
        std::string error;
        EXPECT_FALSE(proxies.Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    TrustedProxies all;
    std::string error;
    ASSERT_TRUE(all.Parse("0.0.0.0/0", error));
    EXPECT_TRUE(all.Contains("8.8.8.8"));
    EXPECT_FALSE(all.Contains("2001:db8::1")) << "an IPv4 range holds no IPv6 address";
}

}  // namespace
}  // namespace server
