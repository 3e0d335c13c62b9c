// SPDX-License-Identifier: MIT
// server/core/metrics.h: counters for /metrics, in Prometheus' text format.
#pragma once
#include <array>
#include <map>
#include <mutex>
#include <string>

#include "server/store/store.h"

namespace server {

class Metrics {
public:
    void CountRequest(const std::string& route, int status);
    void CountVerification(double seconds);
    // The queue and the decisions come from the database, so every server shows the same.
    std::string Text(const Stats& stats) const;

private:
    static constexpr std::array<double, 8> kBuckets = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, long long> requests_;
    std::array<long long, kBuckets.size()> buckets_{};
    long long verifications_ = 0;
    double verifySeconds_ = 0;
};

}  // namespace server
