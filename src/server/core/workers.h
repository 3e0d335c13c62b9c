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
    // An idle worker looks for runs every `idleMs` by itself (runs another process queued) and at
    // once when woken.
    Workers(Store& store, JudgeConfig config, Metrics& metrics, int count, int idleMs = 250);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    void Wake();  // a run was queued here

private:
    void Loop(const std::string& id);
    bool Sleep(int ms);  // false once stopping; a wake-up ends it early
    void Rest(int ms);   // waits out `ms` whatever wakes it, unless stopping

    Store& store_;
    JudgeConfig config_;
    Metrics& metrics_;
    int idleMs_;
    std::size_t count_;
    std::atomic<bool> stop_{false};
    // Wake-ups not yet taken: one given while every worker was busy is not lost.
    std::size_t wakes_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
};

std::int64_t NowMs();

}  // namespace server
