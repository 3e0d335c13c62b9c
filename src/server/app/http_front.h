// SPDX-License-Identifier: MIT
// server/app/http_front.h: the board's HTTP/1.1 front: connections, limits and the web edition's
// files, on one Asio event loop; the API answers each whole request.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/core/api.h"
#include "server/core/client_address.h"
#include "server/core/static_site.h"

namespace server {

struct FrontConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: a free one
    int threads = 8;
    const StaticSite* site = nullptr;  // served under /play/ when set; outlives the front
    TrustedProxies proxies;
    std::size_t bodyLimit = 1 << 20;
    std::size_t headerBytes = 16 * 1024;
    std::size_t headerFields = 100;
    std::size_t maxConnections = 20000;
    std::size_t maxPerAddress = 256;  // trusted proxies are not counted
    // From a request's first byte to its last; then the connection is closed.
    std::chrono::milliseconds requestDeadline{10000};
    // How long a connection may wait for its next request: the first figure normally, the
    // second once half the connections allowed are open.
    std::chrono::milliseconds idleTimeout{10000};
    std::chrono::milliseconds busyIdleTimeout{1000};
    std::chrono::milliseconds writeDeadline{60000};
    // Told of each request or connection the front turns away itself, with the status it
    // answered (408: closed at its deadline; 503: a connection refused).
    std::function<void(int status)> refused;
};

using RequestHandler = std::function<Response(const Request&)>;

class HttpFront {
public:
    HttpFront(FrontConfig config, RequestHandler handler);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens; false with a one-line reason (a port in use is one).
    bool Listen(std::string& error);
    int Port() const;
    // Serves on the configured threads until Stop, which any thread may call.
    void Run();
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace server
