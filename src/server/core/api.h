// SPDX-License-Identifier: MIT
// server/core/api.h: the board's HTTP API as plain requests and answers, apart from any HTTP library.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/core/metrics.h"
#include "server/core/rate_limit.h"
#include "server/store/store.h"

namespace server {

struct Request {
    std::string method;  // "GET", "POST"...
    std::string path;    // without the query
    std::string body;
    std::string address;      // the client's, for the rate limits
    std::string contentType;  // as sent, if any
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ApiConfig {
    std::optional<std::uint64_t> testSeed;  // every ticket gets it; the board page says so
    bool site = false;  // the web edition is served under /play/, so the page links to it
    std::int64_t ticketLifetimeMs = 2 * 3600 * 1000;
    std::size_t queueLimit = 1000;
    double ratePerMinute = 60;  // tickets and runs, each, per address
    int retryAfterSeconds = 5;  // when the queue is full or the database is away
};

class Api {
public:
    Api(Store& store, Metrics& metrics, ApiConfig config, std::function<std::int64_t()> nowMs,
        std::function<void()> queued = {});
    // Every request gets an answer; a bad one a JSON error with a 4xx status.
    Response Handle(const Request& request);

private:
    Response Route(const Request& request, std::string& route);
    Response PostTicket(const Request& request);
    Response PostRun(const Request& request);
    Response GetRun(std::int64_t id);
    Response GetReplay(std::int64_t id);
    Response GetBoard(const std::string& mode, const std::string& speed);
    Response Limited(int retry);

    Store& store_;
    Metrics& metrics_;
    ApiConfig config_;
    std::function<std::int64_t()> nowMs_;
    std::function<void()> queued_;
    RateLimit tickets_, runs_;
};

Response JsonError(int status, const std::string& reason);

}  // namespace server
