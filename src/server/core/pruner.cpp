// SPDX-License-Identifier: MIT
// server/core/pruner.cpp: a thread that keeps the database from growing without bound.
#include "server/core/pruner.h"

#include <chrono>

#include "server/core/log.h"

namespace server {

// Calls Store::Prune on its own thread for as long as the object lives. The thread starts in the
// initializer list, so thread_ must stay the last member: Loop uses the others at once. The
// destructor sets stop_ under mutex_, wakes the wait and joins.
Pruner::Pruner(Store& store, Retention retention, std::function<std::int64_t()> nowMs)
    : store_(store), retention_(retention), nowMs_(std::move(nowMs)), thread_([this] { Loop(); }) {}

Pruner::~Pruner() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
}

void Pruner::Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Unlocked during the database pass, so the destructor can set stop_ meanwhile.
        lock.unlock();
        try {
            const std::int64_t now = nowMs_();
            const Pruned p =
                store_.Prune(now - retention_.rejectedMs, now - retention_.expiredTicketMs);
            if (p.runs + p.tickets > 0)
                Log("pruned " + std::to_string(p.runs) + " rejected run(s) and " +
                    std::to_string(p.tickets) + " expired ticket(s)");
        } catch (const StoreUnavailable& e) {
            // The next pass, after the usual wait, tries again.
            Log(std::string("cannot prune yet: ") + e.what());
        }
        lock.lock();
        // The predicate is checked before waiting, so a stop set during the pass is not missed.
        stopped_.wait_for(lock, std::chrono::milliseconds(retention_.everyMs),
                          [&] { return stop_; });
    }
}

}  // namespace server
