// SPDX-License-Identifier: MIT
// server/core/pruner.h: a thread that keeps the database from growing without bound.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "server/store/store.h"

namespace server {

struct Retention {
    std::int64_t rejectedMs = std::int64_t{30} * 86400 * 1000;  // rejected runs, since decided
    std::int64_t expiredTicketMs = std::int64_t{86400} * 1000;  // unused tickets, since expiry
    std::int64_t everyMs = std::int64_t{3600} * 1000;           // between passes
};

// Prunes at start and then every `everyMs`; accepted runs and players are never pruned.
class Pruner {
public:
    Pruner(Store& store, Retention retention, std::function<std::int64_t()> nowMs);
    ~Pruner();
    Pruner(const Pruner&) = delete;
    Pruner& operator=(const Pruner&) = delete;

private:
    void Loop();

    Store& store_;
    Retention retention_;
    std::function<std::int64_t()> nowMs_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace server
