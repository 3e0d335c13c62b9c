// SPDX-License-Identifier: MIT
// server/core/workers.h: threads that claim queued runs from the database, judge them and record
// the decision while their lease holds.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/judge.h"
#include "server/core/metrics.h"
#include "server/store/store.h"

namespace server {

constexpr int kMaxAttempts = 3;  // a run whose re-play keeps dying with its worker is rejected

class Workers {
public:
    Workers(Store& store, JudgeConfig config, Metrics& metrics, int count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    void Wake();  // a run was queued here

private:
    void Loop(const std::string& id);
    bool Sleep(int ms);  // false once stopping

    Store& store_;
    JudgeConfig config_;
    Metrics& metrics_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
};

std::int64_t NowMs();

}  // namespace server
