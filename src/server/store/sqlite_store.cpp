// SPDX-License-Identifier: MIT
// server/store/sqlite_store.cpp: the board in one SQLite file (WAL), or in memory for tests.
#include "server/store/sqlite_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

#include "server/store/migrations.h"
#include "server/store/name_key.h"
#include "server/store/secrets.h"
#include "server/store/tallies.h"

namespace server {
namespace {

// Keeps tickets, submitted runs, players, best scores and tallies in SQLite, and takes a run from
// queued to accepted or rejected. Submit queues a run under its ticket, Claim leases the oldest
// free one to a worker, and Decide stores the verdict and, for an accepted run, the player and the
// best score in the same transaction. Reading methods borrow a connection from the pool; writing
// methods go through Writer, which takes the process-wide mutex first. Statement wraps one
// prepared statement and turns SQLite errors into StoreUnavailable. The constructor brings the
// schema up to date before another call can reach the store.
class Statement {
public:
    // Compiles just the first statement of `sql`, since no tail is asked for; scripts of several
    // go through Exec. On an error SQLite leaves stmt_ null, so a throw from here, which skips the
    // destructor, leaks nothing.
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read by Int, Null and Text count from 0.
    Statement& Bind(int i, std::int64_t v) { return Check(sqlite3_bind_int64(stmt_, i, v)); }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT has SQLite copy the bytes at once: callers bind temporaries, such as
        // the seed made by std::to_string, that may be gone before Step.
        return Check(
            sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Statement& Bind(int i, const std::optional<std::string>& v) {
        return v ? Bind(i, *v) : Check(sqlite3_bind_null(stmt_, i));
    }
    // True while there is a row.
    bool Step() {
        // A write takes effect here, not when it is bound. A database still busy after the
        // connection's timeout ends in the throw below, like any other failure.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    // Ask this before reading the column as text or number: SQLite leaves the type undefined once
    // a value has been converted.
    bool Null(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) {
        // The text is fetched before its length, since fetching may convert the value and the
        // length must be that of the converted bytes. NULL comes back as an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    // Keeps NULL apart from empty text, which Text alone cannot; a missing token hash has to stay
    // missing.
    std::optional<std::string> MaybeText(int col) {
        if (Null(col)) return std::nullopt;
        return Text(col);
    }

private:
    Statement& Check(int rc) {
        if (rc != SQLITE_OK) throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
        return *this;
    }
    // Borrowed, not owned: the lease or Writer it came from must outlive this statement, so it is
    // declared first in each method.
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A connection of its own for each thread at a time (WAL lets readers run beside the one
// writer); the writers of this process queue on a mutex rather than on SQLite's busy sleeps.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path)
        : path_(path), memory_(path == ":memory:" || path.empty()) {
        // One lease serves the whole constructor. An in-memory store has a single connection, so
        // asking for a second here would wait forever; Migrate is handed this one for that reason.
        Pool::Lease c(pool_, *this);
        Migrate(c.Db());
        // A file made before pruning keeps its freed pages until it is rebuilt, once.
        std::int64_t autoVacuum = 0;
        {
            // Scoped so that the query is finalized before VACUUM, which SQLite refuses while
            // another statement is in progress.
            Statement q(c.Db(), "PRAGMA auto_vacuum");
            if (q.Step()) autoVacuum = q.Int(0);
        }
        // Zero means freed pages are never handed back. Open has already asked for incremental
        // mode on this connection, but a file that has tables takes it on only through a VACUUM;
        // the next start then reads a nonzero mode and skips this.
        if (!memory_ && autoVacuum == 0) {
            std::lock_guard lock(writeMutex_);
            Exec(c.Db(), "VACUUM");
        }
    }

    void AddTicket(const Ticket& t) override {
        Writer w(*this);
        // The seed is stored as text because an unsigned 64-bit number can exceed SQLite's signed
        // integers; Claim reads it back with stoull.
        Statement(w.Db(),
                  "INSERT INTO tickets (id, seed, issued_ms, expires_ms) VALUES (?, ?, ?, ?)")
            .Bind(1, t.id)
            .Bind(2, std::to_string(t.seed))
            .Bind(3, t.issuedMs)
            .Bind(4, t.expiresMs)
            .Step();
    }

    // All checks and the insert share one write transaction, so two submissions cannot both pass
    // on the same state. Each early return leaves `tx` uncommitted, and its destructor rolls back.
    SubmitResult Submit(const Submission& s) override {
        Writer w(*this);
        sqlite3* db = w.Db();
        Transaction tx(db);
        {
            Statement q(
                db,
                "SELECT expires_ms, (SELECT MAX(game) FROM runs WHERE ticket = tickets.id), "
                "used FROM tickets WHERE id = ?");
            q.Bind(1, s.ticket);
            if (!q.Step()) return {SubmitOutcome::NoSuchTicket, 0};
            // Games under a ticket only go up. With game 3 as the highest stored, a submission for
            // game 2 or 3 is compared with the stored row, while game 4 goes on to be queued.
            if (!q.Null(1) && q.Int(1) >= s.game) return SentBefore(db, s);
            // Its cuts were all rejected and pruned: it is spent all the same.
            if (q.Null(1) && q.Int(2) != 0) return {SubmitOutcome::TicketUsed, 0};
            // Expiry counts only while no run is stored under the ticket: once one is, later games
            // are taken even past expires_ms. The bound is inclusive, so a ticket expiring at 1000
            // is refused at nowMs 1000.
            if (q.Null(1) && q.Int(0) <= s.nowMs) return {SubmitOutcome::TicketExpired, 0};
        }
        {
            // Leased runs still have the status 'queued', so they count towards the limit too.
            // With a limit of 100, the submission that finds 100 is turned away.
            Statement q(db, "SELECT COUNT(*) FROM runs WHERE status = 'queued'");
            q.Step();
            if (static_cast<std::size_t>(q.Int(0)) >= s.queueLimit)
                return {SubmitOutcome::QueueFull, 0};
        }
        // An early refusal only. Nothing reserves a free name here, so two queued runs may claim
        // it with different tokens; Decide checks again and the first accepted one gets it.
        if (!TokenFits(db, s.nameKey, s.tokenHash)) return {SubmitOutcome::NameTaken, 0};
        // The mark outlives the run rows, which Prune may delete, and so keeps a spent ticket from
        // being used afresh.
        Statement(db, "UPDATE tickets SET used = 1 WHERE id = ?").Bind(1, s.ticket).Step();
        Statement ins(
            db,
            "INSERT INTO runs (ticket, game, name, name_key, token_hash, replay, submitted_ms, "
            "status) VALUES (?, ?, ?, ?, ?, ?, ?, 'queued') RETURNING id");
        ins.Bind(1, s.ticket)
            .Bind(2, std::int64_t{s.game})
            .Bind(3, s.name)
            .Bind(4, s.nameKey)
            .Bind(5, s.tokenHash)
            .Bind(6, s.replay)
            .Bind(7, s.nowMs);
        ins.Step();
        const std::int64_t id = ins.Int(0);
        // Runs the INSERT to its end. SQLite refuses to COMMIT while a writing statement is still
        // in progress, and one with RETURNING is until it reports no more rows.
        ins.Step();
        tx.Commit();
        return {SubmitOutcome::Queued, id};
    }

    // Gives nullopt for an unknown id. A queued run is Pending whether or not a worker holds it,
    // and the place is worked out only for accepted runs, at the time of asking.
    std::optional<RunView> Run(std::int64_t id) override {
        RunView v;
        Pool::Lease c(pool_, *this);
        sqlite3* db = c.Db();
        Statement q(db,
                    "SELECT status, reason, mode, speed, score, name_key FROM runs WHERE id = ?");
        q.Bind(1, id);
        if (!q.Step()) return std::nullopt;
        const std::string status = q.Text(0);
        v.reason = q.Text(1);
        if (status != "accepted") {
            v.state = status == "rejected" ? RunState::Rejected : RunState::Pending;
            return v;
        }
        v.state = RunState::Accepted;
        // The players whose best on this board is ahead of this run.
        Statement p(db,
                    "SELECT COUNT(*) FROM best WHERE mode = ? AND speed = ? AND name_key <> ? AND "
                    "(score > ? OR (score = ? AND run < ?))");
        // `q` still stands on its row, so its columns can be read and both queries see the same
        // snapshot. Say run 12 scored 500 and the other players' bests are 700, 500 by run 9 and
        // 500 by run 15: the first two are ahead, so the place is 3. The player's own better run
        // is left out by name_key.
        p.Bind(1, q.Text(2))
            .Bind(2, q.Int(3))
            .Bind(3, q.Text(5))
            .Bind(4, q.Int(4))
            .Bind(5, q.Int(4))
            .Bind(6, id);
        p.Step();
        v.place = static_cast<int>(p.Int(0)) + 1;
        return v;
    }

    std::optional<std::string> AcceptedReplay(std::int64_t id) override {
        Pool::Lease c(pool_, *this);
        // A queued or rejected run gives nullopt just as an unknown id does, so its replay is not
        // handed out.
        Statement q(c.Db(), "SELECT replay FROM runs WHERE id = ? AND status = 'accepted'");
        q.Bind(1, id);
        if (!q.Step()) return std::nullopt;
        return q.Text(0);
    }

    std::vector<BoardEntry> Board(const std::string& mode, int speed, int limit) override {
        Pool::Lease c(pool_, *this);
        // Equal scores are listed by the lower run id first, the same tie rule that Run uses for
        // places and kKeepBest for keeping a best.
        Statement q(c.Db(),
                    "SELECT name, score, run FROM best WHERE mode = ? AND speed = ? "
                    "ORDER BY score DESC, run LIMIT ?");
        q.Bind(1, mode).Bind(2, speed).Bind(3, limit);
        std::vector<BoardEntry> out;
        while (q.Step()) out.push_back({q.Text(0), static_cast<int>(q.Int(1)), q.Int(2)});
        return out;
    }

    // Leases the lowest-numbered free run to `worker` and gathers what is needed to judge it.
    // Returns nullopt when no run is free; a throw on the way rolls the lease and the attempt
    // back.
    std::optional<Job> Claim(const std::string& worker, std::int64_t nowMs,
                             std::int64_t leaseMs) override {
        Writer w(*this);
        sqlite3* db = w.Db();
        // A lease lost to a power cut only frees its run: its commit waits for no disk.
        const Relaxed relaxed(db);
        Transaction tx(db);
        Job job;
        {
            Statement q(db,
                        "UPDATE runs SET lease_owner = ?, lease_until = ?, attempts = attempts + 1 "
                        "WHERE id = "
                        "(SELECT id FROM runs WHERE status = 'queued' AND (lease_until IS NULL OR "
                        "lease_until < ?) "
                        "ORDER BY id LIMIT 1) RETURNING id, name, token_hash, replay, "
                        "submitted_ms, attempts, ticket, game, name_key");
            // The lease ends at nowMs + leaseMs and is free only strictly after that: one taken at
            // 1000 for 500 can be claimed again from 1501. Each claim adds an attempt, so a run
            // whose workers keep dying shows it.
            q.Bind(1, worker).Bind(2, nowMs + leaseMs).Bind(3, nowMs);
            if (!q.Step()) return std::nullopt;
            job.id = q.Int(0);
            job.name = q.Text(1);
            job.tokenHash = q.MaybeText(2);
            job.replay = q.Text(3);
            job.submittedMs = q.Int(4);
            job.attempts = static_cast<int>(q.Int(5));
            job.ticket.id = q.Text(6);
            job.game = static_cast<int>(q.Int(7));
            job.nameKey = q.Text(8);
            // Ends the UPDATE, which is waiting after its returned row; the commit below needs it
            // finished.
            q.Step();
        }
        {
            Statement p(db,
                        "SELECT replay FROM runs WHERE ticket = ? AND game < ? ORDER BY game DESC "
                        "LIMIT 1");
            // The nearest earlier game under the ticket, whatever its status: for game 4 with
            // games 1 and 2 stored, this is game 2's replay. With none, `previous` is left as it
            // was made.
            p.Bind(1, job.ticket.id).Bind(2, std::int64_t{job.game});
            if (p.Step()) job.previous = p.Text(0);
        }
        {
            Statement t(db, "SELECT seed, issued_ms, expires_ms FROM tickets WHERE id = ?");
            t.Bind(1, job.ticket.id);
            if (!t.Step()) throw StoreUnavailable("a run's ticket is missing");
            job.ticket.seed = std::stoull(t.Text(0));
            job.ticket.issuedMs = t.Int(1);
            job.ticket.expiresMs = t.Int(2);
        }
        tx.Commit();
        return job;
    }

    // Frees the worker's queued runs and takes back the attempt that Claim counted, as if they had
    // not been claimed. EndLeases frees them too but lets the attempt stand.
    void ForgetLeases(const std::string& worker) override {
        Writer w(*this);
        Statement q(w.Db(),
                    "UPDATE runs SET lease_owner = NULL, lease_until = NULL, attempts = "
                    "MAX(attempts - 1, 0) WHERE status = 'queued' AND lease_owner = ?");
        q.Bind(1, worker);
        q.Step();
    }

    std::vector<std::string> LeaseHolders() override {
        Pool::Lease c(pool_, *this);
        // Looks at the owner and not at lease_until, so a worker whose lease has run out is still
        // listed until its run is claimed again, decided or freed.
        Statement q(c.Db(),
                    "SELECT DISTINCT lease_owner FROM runs WHERE status = 'queued' AND "
                    "lease_owner IS NOT NULL");
        std::vector<std::string> out;
        while (q.Step()) out.push_back(q.Text(0));
        return out;
    }

    void EndLeases(const std::string& worker) override {
        Writer w(*this);
        Statement(w.Db(),
                  "UPDATE runs SET lease_owner = NULL, lease_until = NULL WHERE status = 'queued' "
                  "AND lease_owner = ?")
            .Bind(1, worker)
            .Step();
    }

    // Returns the decision as stored, which may differ from `d`: an accepted run turns into a
    // rejected one when the name is not the player's. Returns nullopt, with nothing written, when
    // the run is no longer this worker's.
    std::optional<Decision> Decide(const Job& job, const std::string& worker, const Decision& d,
                                   std::int64_t nowMs) override {
        Writer w(*this);
        sqlite3* db = w.Db();
        Transaction tx(db);
        {
            // Guards against a late answer. If the lease ran out and another worker claimed the
            // run, lease_owner has changed and this one is dropped; if nobody did, the answer
            // still counts, since lease_until is not looked at.
            Statement q(
                db, "SELECT 1 FROM runs WHERE id = ? AND status = 'queued' AND lease_owner = ?");
            q.Bind(1, job.id).Bind(2, worker);
            if (!q.Step()) return std::nullopt;
        }
        Decision decision = d;
        if (decision.accepted) {
            Statement p(db, "SELECT token_hash FROM players WHERE name_key = ?");
            p.Bind(1, job.nameKey);
            const bool held = p.Step();
            // `held` is tested before p.Text(0), which has a value only when a player row was
            // found. A run without a token hash is refused even if the name is free.
            if (!job.tokenHash || (held && !SameSecret(*job.tokenHash, p.Text(0)))) {
                // Starts from a fresh Decision so that the mode and score of the refused run do
                // not reach its row.
                decision = Decision{};
                decision.reason =
                    "name: the name belongs to another player (its token is missing or wrong)";
            } else if (!held) {
                // The first accepted run under a free name registers it with this token hash; from
                // then on TokenFits and the check above compare against it.
                Statement(db,
                          "INSERT INTO players (name, name_key, token_hash, created_ms) VALUES (?, "
                          "?, ?, ?)")
                    .Bind(1, job.name)
                    .Bind(2, job.nameKey)
                    .Bind(3, job.tokenHash)
                    .Bind(4, nowMs)
                    .Step();
            }
        }
        Statement u(
            db,
            "UPDATE runs SET status = ?, reason = ?, mode = ?, speed = ?, score = ?, play_ms = ?, "
            "lease_owner = NULL, lease_until = NULL, decided_ms = ? WHERE id = ?");
        u.Bind(1, std::string(decision.accepted ? "accepted" : "rejected"));
        // An accepted run stores a NULL reason, and a rejected one a NULL mode.
        u.Bind(2, decision.accepted ? std::optional<std::string>() : decision.reason);
        u.Bind(3, decision.accepted ? std::optional<std::string>(decision.mode) : std::nullopt);
        u.Bind(4, decision.speed).Bind(5, decision.score).Bind(6, decision.playMs).Bind(7, nowMs);
        u.Bind(8, job.id).Step();
        if (decision.accepted)
            Statement(db, kKeepBest)
                .Bind(1, decision.mode)
                .Bind(2, decision.speed)
                .Bind(3, job.nameKey)
                .Bind(4, job.name)
                .Bind(5, decision.score)
                .Bind(6, job.id)
                .Step();
        // Counts the final decision, after a name refusal may have changed it. It shares the
        // transaction, so a run is never decided without being counted, or counted twice.
        Statement(db, kCount).Bind(1, TallyOf(decision)).Step();
        tx.Commit();
        return decision;
    }

    Stats Statistics() override {
        Pool::Lease c(pool_, *this);
        Stats s;
        {
            Statement q(c.Db(), "SELECT COUNT(*) FROM runs WHERE status = 'queued'");
            q.Step();
            s.queued = q.Int(0);
        }
        // Decided runs are counted from the tallies rather than from `runs`, since Prune deletes
        // rejected rows and would make the numbers shrink. Only the queue is counted live.
        Statement q(c.Db(), "SELECT what, n FROM tallies");
        while (q.Step()) AddTally(s, q.Text(0), q.Int(1));
        return s;
    }

    // Runs are deleted before tickets, so a ticket that loses its last run here can go in the same
    // call if it has expired. Tickets with a run left are kept whatever their age.
    Pruned Prune(std::int64_t rejectedBeforeMs, std::int64_t expiredBeforeMs) override {
        Pruned pruned;
        // Batches, so the writers wait at most one batch behind a long pruning. A queued cut
        // checks that it goes on from the earlier cuts under its ticket: those stay until it is
        // decided.
        for (;;) {
            // Made anew in each round, so the mutex and the connection are let go between batches
            // and waiting writers can get in.
            Writer w(*this);
            Statement(w.Db(),
                      "DELETE FROM runs WHERE id IN (SELECT id FROM runs AS r WHERE status = "
                      "'rejected' AND decided_ms < ? AND NOT EXISTS (SELECT 1 FROM runs AS q WHERE "
                      "q.ticket = r.ticket AND q.status = 'queued') LIMIT 500)")
                .Bind(1, rejectedBeforeMs)
                .Step();
            // Read while this Writer still holds the connection, as the count belongs to the
            // connection's latest change. A batch short of 500 is the last: 1200 rows go as 500,
            // 500 and 200, while exactly 500 cost one more empty round.
            const int n = sqlite3_changes(w.Db());
            pruned.runs += n;
            if (n < 500) break;
        }
        for (;;) {
            Writer w(*this);
            Statement(w.Db(),
                      "DELETE FROM tickets WHERE id IN (SELECT id FROM tickets WHERE expires_ms < "
                      "? AND NOT EXISTS (SELECT 1 FROM runs WHERE runs.ticket = tickets.id) LIMIT "
                      "500)")
                .Bind(1, expiredBeforeMs)
                .Step();
            const int n = sqlite3_changes(w.Db());
            pruned.tickets += n;
            if (n < 500) break;
        }
        if (pruned.runs + pruned.tickets > 0 && !memory_) {
            // The freed pages go back to the file system, and the log shrinks back.
            Writer w(*this);
            Exec(w.Db(), "PRAGMA incremental_vacuum");
            Exec(w.Db(), "PRAGMA wal_checkpoint(TRUNCATE)");
        }
        return pruned;
    }

private:
    // Connections made as threads need them, kept for the next call.
    class Pool {
    public:
        // Holds a connection for one scope and gives it back even when the scope ends by a throw.
        // A thread should not take a second one while it holds one: with an in-memory store that
        // would never return.
        class Lease {
        public:
            Lease(Pool& pool, SqliteStore& store) : pool_(pool) { db_ = pool_.Take(store); }
            ~Lease() { pool_.Give(db_); }
            Lease(const Lease&) = delete;
            Lease& operator=(const Lease&) = delete;
            sqlite3* Db() const { return db_; }

        private:
            Pool& pool_;
            sqlite3* db_;
        };
        // Closes the connections that have been given back, so no lease may be alive by now.
        ~Pool() {
            for (sqlite3* db : free_) sqlite3_close(db);
        }

    private:
        sqlite3* Take(SqliteStore& store) {
            std::unique_lock lock(mutex_);
            // A private in-memory database lives in its one connection.
            const std::size_t most = store.memory_ ? 1 : kMostConnections;
            changed_.wait(lock, [&] { return !free_.empty() || made_ < most; });
            if (!free_.empty()) {
                // The latest returned is reused first; a new one is opened only when none is free.
                sqlite3* db = free_.back();
                free_.pop_back();
                return db;
            }
            // Counted before unlocking, so other threads see the slot as taken while the slow open
            // runs outside the lock and cannot go over the limit.
            ++made_;
            lock.unlock();
            try {
                return store.Open();
            } catch (...) {
                lock.lock();
                // Gives the slot back and wakes a waiting thread, which would otherwise wait for a
                // connection that was never made.
                --made_;
                changed_.notify_one();
                throw;
            }
        }
        void Give(sqlite3* db) {
            std::lock_guard lock(mutex_);
            free_.push_back(db);
            changed_.notify_one();
        }
        // With this many out at once, the next caller waits for one to be given back instead of
        // failing.
        static constexpr std::size_t kMostConnections = 64;
        std::mutex mutex_;
        std::condition_variable changed_;
        std::vector<sqlite3*> free_;
        std::size_t made_ = 0;
    };

    // The write lock of this process, then a connection.
    class Writer {
    public:
        explicit Writer(SqliteStore& s) : lock_(s.writeMutex_), lease_(s.pool_, s) {}
        sqlite3* Db() const { return lease_.Db(); }

    private:
        // Member order matters: the mutex comes first, so writers in the queue hold no connections
        // that readers could use, and the connection is back in the pool before the next writer
        // gets the mutex. The mutex is not recursive, so a method holding a Writer must not make
        // another.
        std::lock_guard<std::mutex> lock_;
        Pool::Lease lease_;
    };

    // A write that a power cut may undo harmlessly: no sync of the log at its commit (the next
    // synced commit takes it to disk with its own).
    class Relaxed {
    public:
        explicit Relaxed(sqlite3* db) : db_(db) { Exec(db_, "PRAGMA synchronous=NORMAL"); }
        // The connection goes back to the pool afterwards, so without this its next user would
        // commit without the sync it counts on. Calls SQLite directly because Exec may throw,
        // which a destructor must not.
        ~Relaxed() { sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); }
        Relaxed(const Relaxed&) = delete;
        Relaxed& operator=(const Relaxed&) = delete;

    private:
        sqlite3* db_;
    };

    // BEGIN IMMEDIATE takes the write lock first, so two processes never both read then write.
    class Transaction {
    public:
        explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
        // Covers early returns and exceptions alike. Statements declared after the transaction are
        // finalized before this runs.
        ~Transaction() {
            if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit() {
            Exec(db_, "COMMIT");
            // Set only once COMMIT has worked, so a failed one is still rolled back.
            done_ = true;
        }

    private:
        sqlite3* db_;
        bool done_ = false;
    };

    // A run better than the player's best on its board, or as good and older, becomes it, and
    // the board shows it under that run's name.
    static constexpr const char* kKeepBest =
        "INSERT INTO best (mode, speed, name_key, name, score, run) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (mode, speed, name_key) DO UPDATE SET name = excluded.name, score = "
        "excluded.score, run = excluded.run WHERE excluded.score > best.score OR (excluded.score "
        "= best.score AND excluded.run < best.run)";
    static constexpr const char* kCount =
        "INSERT INTO tallies (what, n) VALUES (?, 1) ON CONFLICT (what) DO UPDATE SET n = "
        "tallies.n + 1";

    // Sets up each pooled connection alike, since the timeout, the sync level and foreign keys
    // belong to a connection and not to the file. SQLITE_OPEN_NOMUTEX leaves out SQLite's own
    // locking, so a connection may serve one thread at a time, which the pool sees to.
    sqlite3* Open() {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle. The message is copied out of it before
            // the handle is closed, which has to happen all the same.
            const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StoreUnavailable("cannot open " + path_ + ": " + why);
        }
        try {
            // Set first, so that the statements below also wait, up to ten seconds, for a lock
            // held by another process.
            sqlite3_busy_timeout(db, 10000);
            // A new file gives freed pages back as it is pruned (set before its first table).
            Exec(db, "PRAGMA auto_vacuum=INCREMENTAL");
            Exec(db, "PRAGMA journal_mode=WAL");
            Exec(db, "PRAGMA synchronous=FULL");  // an accepted run survives a power cut
            Exec(db, "PRAGMA foreign_keys=ON");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        return db;
    }

    static bool TokenFits(sqlite3* db, const std::string& nameKey,
                          const std::optional<std::string>& tokenHash) {
        // Without a token no name fits, not even a free one; with one, a name fits if no player
        // holds it or the hashes match.
        if (!tokenHash) return false;
        Statement p(db, "SELECT token_hash FROM players WHERE name_key = ?");
        p.Bind(1, nameKey);
        return !p.Step() || SameSecret(*tokenHash, p.Text(0));
    }

    // The cut under its ticket for its game, when it is this very one: its answer was lost.
    static SubmitResult SentBefore(sqlite3* db, const Submission& s) {
        Statement q(db,
                    "SELECT id, name, token_hash, replay FROM runs WHERE ticket = ? AND game = ?");
        q.Bind(1, s.ticket).Bind(2, std::int64_t{s.game});
        // Name, token hash and replay must all match for the stored id to be given again, so
        // sending the same run twice queues it once. Any difference, or a row since pruned, means
        // the ticket's game is spent.
        if (q.Step() && q.Text(1) == s.name && q.MaybeText(2) == s.tokenHash &&
            q.Text(3) == s.replay)
            return {SubmitOutcome::SentBefore, q.Int(0)};
        return {SubmitOutcome::TicketUsed, 0};
    }

    // Runs a whole script of statements separated by semicolons, stopping at the first error.
    // SQLite allocates the message, so it is copied and freed before the throw.
    static void Exec(sqlite3* db, const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            throw StoreUnavailable("sqlite: " + why);
        }
    }

    // Takes writeMutex_ itself, so it must not be called with a Writer alive. Steps run in rising
    // order, each in a transaction of its own: a failure at step 5 keeps steps up to 4, and the
    // next start goes on from 5.
    void Migrate(sqlite3* db) {
        std::lock_guard lock(writeMutex_);
        Exec(db,
             "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
             "applied_ms BIGINT)");
        for (int version = 1; version <= kSchemaVersion; ++version) {
            Transaction tx(db);
            // Checked inside the write transaction, so of two processes starting together the
            // second waits, finds the row and skips the step. The `continue` rolls back a
            // transaction that changed nothing.
            Statement q(db, "SELECT 1 FROM schema_migrations WHERE version = ?");
            q.Bind(1, version);
            if (q.Step()) continue;
            // Most direct case first: a step that is plain SQL. The others are told by their
            // number, and a number matching none throws rather than being recorded as done.
            if (const Migration* m = MigrationOf(version)) Exec(db, m->sqlite);
            else if (version == kForgetHandedOutSecretsStep)
                Exec(db, "UPDATE runs SET new_token = NULL");
            else if (version == kKeyNamesByLookStep) KeyNamesByLook(db);
            else throw StoreUnavailable("no schema step " + std::to_string(version));
            // Recorded in the same transaction as the step's changes, so the two are kept or lost
            // together.
            Applied(db, version);
            tx.Commit();
        }
    }

    static void Applied(sqlite3* db, int version) {
        Statement(db,
                  "INSERT INTO schema_migrations (version, applied_ms) VALUES (?, "
                  "strftime('%s','now') * 1000)")
            .Bind(1, version)
            .Step();
    }

    // Works in C++ because NameKey cannot be called from SQL. Runs get a key as well as players,
    // so names that no player row holds are covered too.
    static void KeyNamesByLook(sqlite3* db) {
        Exec(db,
             "ALTER TABLE players ADD COLUMN name_key TEXT; "
             "ALTER TABLE runs ADD COLUMN name_key TEXT; "
             "CREATE TABLE players_folded (name TEXT NOT NULL, token_hash TEXT NOT NULL, "
             "created_ms BIGINT NOT NULL, name_key TEXT NOT NULL, folded_ms BIGINT NOT NULL)");
        std::vector<std::string> names;
        {
            // UNION drops duplicates, and the names are read out in full first so that the loop
            // does not update tables it is still reading.
            Statement q(db, "SELECT name FROM players UNION SELECT name FROM runs");
            while (q.Step()) names.push_back(q.Text(0));
        }
        for (const std::string& name : names) {
            const std::string key = NameKey(name);
            Statement(db, "UPDATE players SET name_key = ? WHERE name = ?")
                .Bind(1, key)
                .Bind(2, name)
                .Step();
            Statement(db, "UPDATE runs SET name_key = ? WHERE name = ?")
                .Bind(1, key)
                .Bind(2, name)
                .Step();
        }
        // The first to hold a look keeps it; the later holders' rows are kept aside.
        const char* later =
            "EXISTS (SELECT 1 FROM players AS first WHERE first.name_key = players.name_key AND "
            "(first.created_ms < players.created_ms OR (first.created_ms = players.created_ms AND "
            "first.name < players.name)))";
        // Order matters: the rows are copied before the same condition deletes them, and the
        // unique index comes last because it would fail while two players still share a key.
        Exec(db, (std::string("INSERT INTO players_folded SELECT name, token_hash, created_ms, "
                              "name_key, strftime('%s','now') * 1000 FROM players WHERE ") +
                  later + "; DELETE FROM players WHERE " + later +
                  "; CREATE UNIQUE INDEX players_name_key ON players (name_key)")
                     .c_str());
    }

    std::string path_;
    bool memory_;
    std::mutex writeMutex_;
    Pool pool_;  // last: its connections close first
};

}  // namespace

// The constructor opens and migrates the database, so a store that is returned is ready for use,
// and a failure of either is thrown from here.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

}  // namespace server
