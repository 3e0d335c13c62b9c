// SPDX-License-Identifier: MIT
// server/core/rate_limit.h: a token bucket per client address.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimit {
public:
    // `perMinute` requests a minute, up to that many at once; 0 lets everything through.
    explicit RateLimit(double perMinute) : perMinute_(perMinute) {}
    // Takes one request's worth; false when the address has none left (the seconds to wait in `retry`).
    bool Take(const std::string& address, std::chrono::steady_clock::time_point now, int& retry);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    double perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace server
