// SPDX-License-Identifier: MIT
// server/core/workers.cpp: threads that claim queued runs from the database, judge them and record
// the decision while their lease holds.
#include "server/core/workers.h"

#include <unistd.h>

#include <chrono>

#include "server/core/log.h"
#include "server/store/secrets.h"

namespace server {

// Wall-clock time since the epoch, so the times handed to the store mean the same to another
// process or after a restart; a steady clock's start would not.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Workers::Workers(Store& store, JudgeConfig config, Metrics& metrics, int count, int idleMs)
    : store_(store),
      config_(std::move(config)),
      metrics_(metrics),
      idleMs_(idleMs),
      count_(static_cast<std::size_t>(count)) {
    // One byte less than the buffer is offered, so a host name that fills it still ends in a zero.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Host, process id and a random part are shared by this object's threads; the index added to
    // them tells one thread's leases from another's.
    const std::string prefix =
        std::string(host) + ":" + std::to_string(getpid()) + ":" + RandomHex(4) + ":";
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this, id = prefix + std::to_string(i)] { Loop(id); });
}

// The flag is set under the mutex so that no worker can test it, miss the notification and then
// sleep on. A worker in the middle of a re-play finishes it before its join returns.
Workers::~Workers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::Wake() {
    {
        std::lock_guard lock(mutex_);
        // More than one a worker would only make idle workers look again for nothing.
        if (wakes_ < count_) ++wakes_;
    }
    wake_.notify_one();
}

// Takes one wake-up off the count, so a run queued while all were busy is looked for at once: the
// wait's condition already holds.
bool Workers::Sleep(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_ || wakes_ > 0; });
    if (wakes_ > 0) --wakes_;
    return !stop_;
}

// Leaves `wakes_` as it is, for a later Sleep to take.
void Workers::Rest(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_.load(); });
}

void Workers::Loop(const std::string& id) {
    // The lease outlasts the re-play's wall limit by five seconds: a limit of 60 gives 65000 ms.
    const std::int64_t leaseMs = (config_.limits.wallSeconds + 5) * std::int64_t{1000};
    bool away = false;
    while (!stop_) {
        std::optional<Job> job;
        try {
            // If this call throws too, `away` stays true: the worker rests and tries again without
            // logging the outage twice.
            if (away) {
                store_.ForgetLeases(id);
                Log("worker " + id + ": the database answers again");
                away = false;
            }
            job = store_.Claim(id, NowMs(), leaseMs);
        } catch (const StoreUnavailable& e) {
            if (!away) Log("worker " + id + ": " + e.what());
            away = true;
            Rest(1000);
            continue;
        }
        if (!job) {
            Sleep(idleMs_);
            continue;
        }
        Log("run " + std::to_string(job->id) + ": verifying (attempt " +
            std::to_string(job->attempts) + ") on " + id);
        Verdict v;
        // With a limit of 3, the claim that counts 4 is decided here without another re-play.
        if (job->attempts > kMaxAttempts) {
            v.decision.reason = "attempts: the re-play did not finish in " +
                                std::to_string(kMaxAttempts) + " tries";
        } else {
            try {
                v = Judge(*job, config_, NowMs());
                metrics_.CountVerification(v.verifySeconds);
            } catch (const std::exception& e) {
                Log("run " + std::to_string(job->id) + ": cannot verify: " + e.what());
                Rest(1000);  // its lease runs out and a worker tries again
                continue;
            }
        }
        // Only the recording is repeated when the database is away; the verdict is kept, so the
        // re-play is not run again.
        for (;;) {
            try {
                const std::optional<Decision> d = store_.Decide(*job, id, v.decision, NowMs());
                if (!d) {
                    Log("run " + std::to_string(job->id) + ": its lease passed to another worker");
                } else if (d->accepted) {
                    Log("run " + std::to_string(job->id) + " accepted: " + d->mode + " speed " +
                        std::to_string(d->speed) + " score " + std::to_string(d->score));
                } else {
                    Log("run " + std::to_string(job->id) + " rejected: " + d->reason);
                }
                break;
            } catch (const StoreUnavailable& e) {
                Log("run " + std::to_string(job->id) +
                    ": cannot record the decision yet: " + e.what());
                Rest(1000);
                // Stopping leaves the run undecided in the database.
                if (stop_) break;
            }
        }
    }
}

}  // namespace server
