// SPDX-License-Identifier: MIT
// The SQLite store's kept tables: each player's best on a board and the counts of decisions stay
// what the runs say, whatever order the decisions come in, and pruning keeps what it must.
#include <gtest/gtest.h>

#include "server/store/name_key.h"
#include "server/store/secrets.h"
#include "server/store/store.h"
#include "support/run_fizzlark.h"

namespace servertest {
namespace {

using namespace server;

class StoreTables : public ::testing::Test {
protected:
    // Every player here sends the token its first run made.
    inline static const std::string kToken = std::string(64, 'a');
    static Submission Sent(const std::string& ticket, const std::string& name, std::int64_t nowMs) {
        return {ticket, 1, name, NameKey(name), TokenHash(kToken), "r", nowMs, 100};
    }
    // Queues a run under a fresh ticket and leases it; its id.
    Job Queue(const std::string& name, std::int64_t nowMs = 1000) {
        const std::string ticket = "t" + std::to_string(++tickets_);
        store_->AddTicket({ticket, 1, 0, nowMs + 1000});
        const SubmitResult r = store_->Submit(Sent(ticket, name, nowMs));
        EXPECT_EQ(r.outcome, SubmitOutcome::Queued);
        std::optional<Job> job = store_->Claim("w", nowMs, 60000);
        EXPECT_TRUE(job.has_value());
        return job.value_or(Job{});
    }
    void Accept(const Job& job, int score, std::int64_t nowMs = 1000) {
        Decision d;
        d.accepted = true;
        d.mode = "plain";
        d.speed = 3;
        d.score = score;
        ASSERT_TRUE(store_->Decide(job, "w", d, nowMs).has_value());
    }
    void Reject(const Job& job, const std::string& reason, std::int64_t nowMs) {
        Decision d;
        d.reason = reason;
        ASSERT_TRUE(store_->Decide(job, "w", d, nowMs).has_value());
    }
    // The next cut of the job's run, under its ticket, queued and leased.
    Job NextCut(const Job& job, std::int64_t nowMs) {
        Submission next = Sent(job.ticket.id, job.name, nowMs);
        next.game = job.game + 1;
        next.replay = "r2";
        EXPECT_EQ(store_->Submit(next).outcome, SubmitOutcome::Queued);
        std::optional<Job> claimed = store_->Claim("w", nowMs, 60000);
        EXPECT_TRUE(claimed.has_value());
        return claimed.value_or(Job{});
    }
    std::string Board() {
        std::string out;
        for (const BoardEntry& e : store_->Board("plain", 3, 100))
            out += e.name + " " + std::to_string(e.score) + " #" + std::to_string(e.run) + "; ";
        return out;
    }

    fizztest::TempDir dir_;
    std::unique_ptr<Store> store_ = OpenStore(dir_.File("board.db"));
    int tickets_ = 0;
};

TEST_F(StoreTables, ThePlayersBestIsKeptWhateverTheOrderOfDecisions) {
    const Job a1 = Queue("ann"), a2 = Queue("ann"), a3 = Queue("ann"), b1 = Queue("bo");
    Accept(a2, 50);  // a later run decided first
    Accept(b1, 50);
    EXPECT_EQ(Board(), "ann 50 #2; bo 50 #4; ");
    Accept(a1, 50);  // as good and older: it is the best, and ahead of bo's
    EXPECT_EQ(Board(), "ann 50 #1; bo 50 #4; ");
    Accept(a3, 40);  // worse: nothing changes
    EXPECT_EQ(Board(), "ann 50 #1; bo 50 #4; ");
    const Job b2 = Queue("bo");
    Accept(b2, 70);
    EXPECT_EQ(Board(), "bo 70 #5; ann 50 #1; ");
    EXPECT_EQ(store_->Run(a3.id)->place, 2) << "one other player is ahead of a run of 40";
    EXPECT_EQ(store_->Run(b1.id)->place, 2) << "a player's own better run does not count";
    EXPECT_EQ(store_->Statistics().accepted, 5);
}

TEST_F(StoreTables, PruningRemovesOldRejectionsAndDeadTicketsAndKeepsTheCounts) {
    const Job old = Queue("ann", 1000), recent = Queue("ann", 1000), kept = Queue("bo", 1000);
    Reject(old, "diverged: at 3 s", 5000);
    Reject(recent, "diverged: at 4 s", 9000);
    Accept(kept, 10, 5000);
    store_->AddTicket({"unused", 1, 0, 2000});
    store_->AddTicket({"alive", 1, 0, 99000});
    const Pruned p = store_->Prune(6000, 50000);
    EXPECT_EQ(p.runs, 1);
    EXPECT_EQ(p.tickets, 2) << "the unused expired ticket and the pruned run's";
    EXPECT_FALSE(store_->Run(old.id).has_value());
    EXPECT_TRUE(store_->Run(recent.id).has_value());
    EXPECT_TRUE(store_->Run(kept.id).has_value());
    const Stats s = store_->Statistics();
    EXPECT_EQ(s.rejectedBy.at("diverged"), 2) << "the counts are totals, pruned runs in them";
    EXPECT_EQ(s.accepted, 1);
    EXPECT_EQ(store_->Submit(Sent("alive", "cy", 60000)).outcome, SubmitOutcome::Queued)
        << "a live ticket stays";
}

// One player as the board shows them: names that look alike share one best, shown by its run's
// own name, and a run's place counts the others only.
TEST_F(StoreTables, LookalikeNamesKeepOneBestShownByItsRunsName) {
    const Job a = Queue("Ann"), b = Queue("bo"), c = Queue("ann "), d = Queue("ANN");
    Accept(a, 50);
    Accept(b, 60);
    Accept(c, 70);
    EXPECT_EQ(Board(), "ann  70 #3; bo 60 #2; ");
    Accept(d, 65);
    EXPECT_EQ(Board(), "ann  70 #3; bo 60 #2; ");
    EXPECT_EQ(store_->Run(a.id)->place, 2) << "only bo is ahead of Ann's 50";
    EXPECT_EQ(store_->Run(d.id)->place, 1) << "bo's 60 is behind ANN's 65";
}

// A queued cut is checked against the earlier cut under its ticket, so that one stays while it
// waits; and a ticket whose every cut was pruned takes no new one.
TEST_F(StoreTables, PruningKeepsTheCutsAQueuedCutGoesOnFromAndSpentTicketsStaySpent) {
    const Job first = Queue("ann", 1000);
    Reject(first, "no-place: none", 2000);
    const Job second = NextCut(first, 3000);
    ASSERT_EQ(second.previous, "r");
    EXPECT_EQ(store_->Prune(10000, 0).runs, 0) << "the queued cut goes on from the first";
    EXPECT_TRUE(store_->Run(first.id).has_value());
    Reject(second, "cut: no", 4000);
    EXPECT_EQ(store_->Prune(10000, 0).runs, 2);
    Submission again = Sent(first.ticket.id, "ann", 1500);  // while the ticket is live
    again.game = 3;
    EXPECT_EQ(store_->Submit(again).outcome, SubmitOutcome::TicketUsed);
    again.game = 1;
    EXPECT_EQ(store_->Submit(again).outcome, SubmitOutcome::TicketUsed);
}

}  // namespace
}  // namespace servertest
