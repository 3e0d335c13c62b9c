// SPDX-License-Identifier: MIT
// A worker whose claim was recorded while the database's answer was lost gets the run back as
// soon as the database answers, not when the lease runs out; an idle worker woken for a queued
// run takes it at once, not at its next look.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/core/workers.h"

namespace servertest {
namespace {

using namespace server;

// One queued run; a lease holds until it is freed, however long that takes.
class OneRunStore : public Store {
public:
    std::optional<Job> Claim(const std::string& worker, std::int64_t, std::int64_t) override {
        std::lock_guard lock(mutex_);
        if (decided_ || !owner_.empty()) return std::nullopt;
        owner_ = worker;
        ++job_.attempts;
        if (++claims_ == 1) throw StoreUnavailable("the connection went down before the answer");
        return job_;
    }
    void ForgetLeases(const std::string& worker) override {
        std::lock_guard lock(mutex_);
        if (owner_ == worker) {
            owner_.clear();
            --job_.attempts;
        }
    }
    std::optional<Decision> Decide(const Job& job, const std::string& worker, const Decision& d,
                                   std::int64_t) override {
        std::lock_guard lock(mutex_);
        if (job.id != job_.id || owner_ != worker) return std::nullopt;
        decided_ = d;
        owner_.clear();
        changed_.notify_all();
        return d;
    }
    std::optional<Decision> WaitDecided(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return decided_.has_value(); });
        return decided_;
    }
    int Attempts() {
        std::lock_guard lock(mutex_);
        return job_.attempts;
    }

    std::vector<std::string> LeaseHolders() override { return {}; }
    void EndLeases(const std::string&) override {}
    void AddTicket(const Ticket&) override { throw std::logic_error("not here"); }
    SubmitResult Submit(const Submission&) override { throw std::logic_error("not here"); }
    std::optional<RunView> Run(std::int64_t) override { return std::nullopt; }
    std::optional<std::string> AcceptedReplay(std::int64_t) override { return std::nullopt; }
    std::vector<BoardEntry> Board(const std::string&, int, int) override { return {}; }
    Stats Statistics() override { return {}; }
    Pruned Prune(std::int64_t, std::int64_t) override { return {}; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Job job_ = [] {
        Job j;
        j.id = 7;
        j.replay = "not a replay";  // judged at once, without a game to run
        return j;
    }();
    std::string owner_;
    int claims_ = 0;
    std::optional<Decision> decided_;
};

TEST(Workers, AClaimWhoseAnswerWasLostIsFreedWhenTheDatabaseAnswersAgain) {
    OneRunStore store;
    Metrics metrics;
    Workers workers(store, JudgeConfig{}, metrics, 1);
    // Without the lease freed the run would wait forever here.
    const std::optional<Decision> d = store.WaitDecided(std::chrono::seconds(30));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->reason.rfind("replay:", 0), 0u) << d->reason;
    EXPECT_EQ(store.Attempts(), 1) << "the lost claim is not counted as an attempt";
}

// Empty until a run is queued; counts the looks into the queue.
class QueueOnDemandStore : public OneRunStore {
public:
    std::optional<Job> Claim(const std::string& worker, std::int64_t now,
                             std::int64_t lease) override {
        {
            std::lock_guard lock(lookMutex_);
            ++looks_;
            looked_.notify_all();
            if (!queued_) return std::nullopt;
        }
        return OneRunStore::Claim(worker, now, lease);
    }
    void Queue() {
        std::lock_guard lock(lookMutex_);
        queued_ = true;
    }
    bool WaitLooks(int n, std::chrono::seconds limit) {
        std::unique_lock lock(lookMutex_);
        return looked_.wait_for(lock, limit, [&] { return looks_ >= n; });
    }

private:
    std::mutex lookMutex_;
    std::condition_variable looked_;
    bool queued_ = false;
    int looks_ = 0;
};

TEST(Workers, AWakeUpReachesAnIdleWorkerAtOnce) {
    QueueOnDemandStore store;
    Metrics metrics;
    // Left to itself the worker would look again only in an hour.
    Workers workers(store, JudgeConfig{}, metrics, 1, 3600 * 1000);
    ASSERT_TRUE(store.WaitLooks(1, std::chrono::seconds(30)));
    store.Queue();
    workers.Wake();
    EXPECT_TRUE(store.WaitDecided(std::chrono::seconds(30)).has_value())
        << "the woken worker never looked at the queue";
}

}  // namespace
}  // namespace servertest
