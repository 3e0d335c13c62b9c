// SPDX-License-Identifier: MIT
// server/store/postgres_store.cpp: the board in PostgreSQL, shared by many servers and workers.
#include "server/store/postgres_store.h"

#include <libpq-fe.h>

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

// Keeps tickets, runs, players, best scores and tallies in PostgreSQL through a fixed pool of
// connections. A public method borrows a connection with Lease, opens a Tx where several
// statements must hold together, and reads the rows through Result; both guards clean up on every
// way out. A run enters through Submit as queued, is leased to a worker by Claim, and leaves the
// queue in Decide, which also updates the player, the best score and the tally. The constructor
// brings the schema up to date before any of this, so the methods can count on its columns and
// unique indexes.
constexpr std::size_t kConnections = 16;  // the HTTP threads and the workers of one server

// One statement's rows; every value travels as a parameter, never inside the SQL.
class Result {
public:
    // Takes ownership of the libpq result and frees it once. The rows are in client memory, so
    // they stay readable after a commit or further statements on the same connection.
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    // With copying deleted there is no move either: Run and Exec can return a Result only because
    // it is built directly in the caller's place.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int Rows() const { return PQntuples(r_); }
    bool Null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    // A NULL reads as an empty string here; use MaybeText where NULL and empty must be told apart,
    // as with token_hash.
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    // NULL becomes 0, so a caller for whom the two differ asks Null first, as Submit does with
    // MAX(game).
    std::int64_t Int(int row, int col) const {
        return Null(row, col) ? 0 : std::stoll(Text(row, col));
    }
    std::optional<std::string> MaybeText(int row, int col) const {
        if (Null(row, col)) return std::nullopt;
        return Text(row, col);
    }

private:
    PGresult* r_;
};

using Param = std::optional<std::string>;

// A row another transaction committed first holds the same unique key.
class UniqueViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One libpq connection, opened at first use and again after a loss. A null c_ means none is held:
// Run leaves it so when it finds the connection broken, and Exec takes that as the sign that a
// retry is possible. It has no lock of its own; Lease gives it to one borrower at a time.
class Connection {
public:
    Connection(const std::string& url, const std::string& password)
        : url_(url), password_(password) {}
    ~Connection() {
        if (c_) PQfinish(c_);
    }
    Result Exec(const char* sql, const std::vector<Param>& params = {}) {
        Open();
        // A connection the server dropped (a restart) is found out by the first statement on it:
        // outside a transaction that statement is tried once more on a new connection.
        const bool idle = PQtransactionStatus(c_) == PQTRANS_IDLE;
        try {
            return Run(sql, params);
        } catch (const StoreUnavailable&) {
            // Inside a transaction the earlier statements went down with the connection, so
            // repeating only the last one would be wrong and the error goes up. It also goes up
            // when the connection still stands, since then the statement itself failed.
            if (!idle || c_ != nullptr) throw;
            Open();
            return Run(sql, params);
        }
    }
    Result Run(const char* sql, const std::vector<Param>& params) {
        std::vector<const char*> values;
        // A null pointer is how libpq takes SQL NULL. The others point into `params`, which has to
        // outlive the call. Values go as text and the server works out their types from the
        // statement.
        for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
        PGresult* r = PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // The message and the SQLSTATE point into the result, so both are used before PQclear.
            // 23505 is PostgreSQL's code for a unique violation.
            const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(c_);
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            const bool duplicate = state != nullptr && std::string_view(state) == "23505";
            PQclear(r);
            // A broken connection is closed here, which makes c_ null for Exec. On one that still
            // stands, a failed statement has aborted its transaction, so it is rolled back at
            // once: a caller that catches UniqueViolation has already lost its earlier writes and
            // locks.
            if (PQstatus(c_) != CONNECTION_OK) Drop();
            else if (PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "ROLLBACK"));
            if (duplicate) throw UniqueViolation("postgresql: " + Line(why));
            throw StoreUnavailable("postgresql: " + Line(why));
        }
        return Result(r);
    }
    // Several statements, no parameters: the schema's steps only.
    void Script(const char* sql) {
        // PQexec takes several statements in one string, which PQexecParams does not. A failure is
        // only reported here; undoing the steps is left to the Tx that Migrate holds.
        Open();
        PGresult* r = PQexec(c_, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string why = ok ? "" : PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw StoreUnavailable("postgresql: " + Line(why));
    }
    // Does nothing on a lost or idle connection, so both Tx and Lease can call it, and after a
    // commit it has no effect. It does not throw, which lets destructors use it.
    void Rollback() {
        if (c_ && PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) != PQTRANS_IDLE)
            PQclear(PQexec(c_, "ROLLBACK"));
    }

private:
    // Makes a server message fit one log line: "a\nb\n" becomes "a b".
    static std::string Line(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        for (char& ch : s)
            if (ch == '\n') ch = ' ';
        return s;
    }
    void Open() {
        if (c_ && PQstatus(c_) == CONNECTION_OK) return;
        Drop();
        // The address expands first; a password given apart comes after it, so it wins.
        const char* keys[] = {"dbname", password_.empty() ? nullptr : "password", nullptr};
        const char* values[] = {url_.c_str(), password_.c_str(), nullptr};
        c_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(c_) != CONNECTION_OK) {
            const std::string why = Line(PQerrorMessage(c_));
            Drop();
            throw StoreUnavailable("postgresql: " + why);
        }
        // The setting belongs to the session, so each new connection needs it again. A statement
        // the server cancels for running over 30 seconds reaches the caller as StoreUnavailable.
        PQclear(PQexec(c_, "SET statement_timeout = '30s'"));
    }
    void Drop() {
        if (c_) PQfinish(c_);
        c_ = nullptr;
    }
    std::string url_, password_;
    PGconn* c_ = nullptr;
};

class PostgresStore final : public Store {
public:
    // The pool's connections are made unopened; only the one leased for Migrate connects now. A
    // database that cannot be reached, or a step that fails, therefore throws from the constructor
    // and no store is made.
    PostgresStore(const std::string& url, const std::string& password) {
        for (std::size_t i = 0; i < kConnections; ++i)
            free_.push_back(std::make_unique<Connection>(url, password));
        Lease c(*this);
        Migrate(*c);
    }

    void AddTicket(const Ticket& t) override {
        Lease c(*this);
        c->Exec("INSERT INTO tickets (id, seed, issued_ms, expires_ms) VALUES ($1, $2, $3, $4)",
                {t.id, std::to_string(t.seed), std::to_string(t.issuedMs),
                 std::to_string(t.expiresMs)});
    }

    // Each early return leaves the transaction uncommitted, so Tx undoes it and frees the ticket's
    // row. The order of the checks matters: a cut sent again is recognised before expiry and the
    // queue limit are looked at, so a client whose answer was lost still gets its run's id.
    SubmitResult Submit(const Submission& s) override {
        Lease c(*this);
        Tx tx(*c);
        {
            // The ticket's row is locked first: cuts under one ticket are queued one at a time, so
            // the second of two cuts for one game sees the first.
            const Result t = c->Exec(
                "SELECT expires_ms, used FROM tickets WHERE id = $1 FOR UPDATE", {s.ticket});
            if (t.Rows() == 0) return {SubmitOutcome::NoSuchTicket, 0};
            const Result g = c->Exec("SELECT MAX(game) FROM runs WHERE ticket = $1", {s.ticket});
            // Games under one ticket must rise. With a cut for game 5 stored, one for game 6 goes
            // on; one for game 5 or 3 goes to SentBefore, which accepts only an exact repeat.
            if (!g.Null(0, 0) && g.Int(0, 0) >= s.game) return SentBefore(*c, s);
            // Its cuts were all rejected and pruned: it is spent all the same.
            if (g.Null(0, 0) && t.Int(0, 1) != 0) return {SubmitOutcome::TicketUsed, 0};
            // Expiry counts only for the first cut: once a run is stored under the ticket, later
            // games may come after it. A ticket expiring exactly at nowMs is expired.
            if (g.Null(0, 0) && t.Int(0, 0) <= s.nowMs) return {SubmitOutcome::TicketExpired, 0};
        }
        if (static_cast<std::size_t>(
                c->Exec("SELECT COUNT(*) FROM runs WHERE status = 'queued'").Int(0, 0)) >=
            s.queueLimit)
            return {SubmitOutcome::QueueFull, 0};
        {
            const Result p =
                c->Exec("SELECT token_hash FROM players WHERE name_key = $1", {s.nameKey});
            // A submission without a token hash is refused even when nobody holds the name. A free
            // name is not reserved here, as the player's row is made in Decide, so Decide has to
            // check the owner again.
            if (!s.tokenHash || (p.Rows() > 0 && !SameSecret(*s.tokenHash, p.Text(0, 0))))
                return {SubmitOutcome::NameTaken, 0};
        }
        // The mark outlasts the runs: after Prune has removed them, it alone shows that the ticket
        // was spent.
        c->Exec("UPDATE tickets SET used = 1 WHERE id = $1", {s.ticket});
        try {
            const Result r = c->Exec(
                "INSERT INTO runs (ticket, game, name, name_key, token_hash, replay, submitted_ms, "
                "status) VALUES ($1, $2, $3, $4, $5, $6, $7, 'queued') RETURNING id",
                {s.ticket, std::to_string(s.game), s.name, s.nameKey, s.tokenHash, s.replay,
                 std::to_string(s.nowMs)});
            // The id is read after the commit, so Queued is answered only for a run that is
            // stored.
            tx.Commit();
            return {SubmitOutcome::Queued, r.Int(0, 0)};
        } catch (const UniqueViolation&) {
            // Run has already rolled back, so the ticket's mark is undone too and Tx finds nothing
            // left to do.
            return {SubmitOutcome::TicketUsed, 0};  // the game's cut came in meanwhile
        }
    }

    // A queued run is reported as Pending whether or not a worker holds it. The reason is empty
    // unless the run was rejected, because Decide stores NULL for accepted ones.
    std::optional<RunView> Run(std::int64_t id) override {
        Lease c(*this);
        const Result r =
            c->Exec("SELECT status, reason, mode, speed, score, name_key FROM runs WHERE id = $1",
                    {std::to_string(id)});
        if (r.Rows() == 0) return std::nullopt;
        RunView v;
        const std::string status = r.Text(0, 0);
        v.reason = r.Text(0, 1);
        if (status != "accepted") {
            v.state = status == "rejected" ? RunState::Rejected : RunState::Pending;
            return v;
        }
        v.state = RunState::Accepted;
        // The players whose best on this board is ahead of this run.
        const Result p = c->Exec(
            "SELECT COUNT(*) FROM best WHERE mode = $1 AND speed = $2 AND name_key <> $3 AND "
            "(score > $4 OR (score = $4 AND run < $5))",
            {r.Text(0, 2), r.Text(0, 3), r.Text(0, 5), r.Text(0, 4), std::to_string(id)});
        // The player's own better run is left out, so it does not push this one down. If other
        // players' bests are 900 and 700 (run 12), and this is run 15 with 700, both are ahead and
        // the place is 3; as run 10 it would be 2.
        v.place = static_cast<int>(p.Int(0, 0)) + 1;
        return v;
    }

    // Gives nothing alike for an unknown id and for a run that is queued or rejected.
    std::optional<std::string> AcceptedReplay(std::int64_t id) override {
        Lease c(*this);
        const Result r = c->Exec("SELECT replay FROM runs WHERE id = $1 AND status = 'accepted'",
                                 {std::to_string(id)});
        if (r.Rows() == 0) return std::nullopt;
        return r.Text(0, 0);
    }

    // Reads `best`, which has one row per player and board, so a player appears once. Equal scores
    // are ordered by run id, the older first, the same rule that Run uses for a place.
    std::vector<BoardEntry> Board(const std::string& mode, int speed, int limit) override {
        Lease c(*this);
        const Result r = c->Exec(
            "SELECT name, score, run FROM best WHERE mode = $1 AND speed = $2 ORDER BY score DESC, "
            "run LIMIT $3",
            {mode, std::to_string(speed), std::to_string(limit)});
        std::vector<BoardEntry> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Text(i, 0), static_cast<int>(r.Int(i, 1)), r.Int(i, 2)});
        return out;
    }

    std::optional<Job> Claim(const std::string& worker, std::int64_t nowMs,
                             std::int64_t leaseMs) override {
        // Takes the oldest queued run that has no lease or whose lease has run out. SKIP LOCKED
        // lets workers claiming together pass over a row another is taking, and the single UPDATE
        // needs no Tx. With nowMs 1000 and leaseMs 500 the lease holds through 1500, and the run
        // can be claimed again from 1501.
        Lease c(*this);
        const Result r = c->Exec(
            "UPDATE runs SET lease_owner = $1, lease_until = $2, attempts = attempts + 1 FROM "
            "tickets "
            "WHERE runs.id = (SELECT id FROM runs WHERE status = 'queued' AND (lease_until IS NULL "
            "OR lease_until < $3) "
            "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) AND tickets.id = runs.ticket "
            "RETURNING runs.id, runs.name, runs.token_hash, runs.replay, runs.submitted_ms, "
            "runs.attempts, "
            "tickets.id, tickets.seed, tickets.issued_ms, tickets.expires_ms, runs.game, "
            "runs.name_key",
            {worker, std::to_string(nowMs + leaseMs), std::to_string(nowMs)});
        if (r.Rows() == 0) return std::nullopt;
        Job job;
        // The column numbers follow the RETURNING list, so a change in that list has to be made
        // here as well.
        job.id = r.Int(0, 0);
        job.name = r.Text(0, 1);
        job.tokenHash = r.MaybeText(0, 2);
        job.replay = r.Text(0, 3);
        job.submittedMs = r.Int(0, 4);
        job.attempts = static_cast<int>(r.Int(0, 5));
        job.ticket.id = r.Text(0, 6);
        job.ticket.seed = std::stoull(r.Text(0, 7));
        job.ticket.issuedMs = r.Int(0, 8);
        job.ticket.expiresMs = r.Int(0, 9);
        job.game = static_cast<int>(r.Int(0, 10));
        job.nameKey = r.Text(0, 11);
        // The nearest earlier cut under the ticket, whatever its status; games may have gaps, so
        // it need not be game - 1. Prune keeps it while this run is queued.
        const Result p = c->Exec(
            "SELECT replay FROM runs WHERE ticket = $1 AND game < $2 ORDER BY game DESC LIMIT 1",
            {job.ticket.id, std::to_string(job.game)});
        if (p.Rows() > 0) job.previous = p.Text(0, 0);
        return job;
    }

    // Gives the runs back as if never claimed, taking off the attempt that Claim added. EndLeases
    // frees them too but leaves the attempt counted.
    void ForgetLeases(const std::string& worker) override {
        Lease c(*this);
        c->Exec(
            "UPDATE runs SET lease_owner = NULL, lease_until = NULL, attempts = "
            "GREATEST(attempts - 1, 0) WHERE status = 'queued' AND lease_owner = $1",
            {worker});
    }

    // Lease times are not compared, so a holder whose lease has run out is listed until the run is
    // claimed by another, released or decided.
    std::vector<std::string> LeaseHolders() override {
        Lease c(*this);
        const Result r = c->Exec(
            "SELECT DISTINCT lease_owner FROM runs WHERE status = 'queued' AND lease_owner IS NOT "
            "NULL");
        std::vector<std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
        return out;
    }

    void EndLeases(const std::string& worker) override {
        Lease c(*this);
        c->Exec(
            "UPDATE runs SET lease_owner = NULL, lease_until = NULL WHERE status = 'queued' AND "
            "lease_owner = $1",
            {worker});
    }

    std::optional<Decision> Decide(const Job& job, const std::string& worker, const Decision& d,
                                   std::int64_t nowMs) override {
        Lease c(*this);
        Tx tx(*c);
        const std::string id = std::to_string(job.id);
        // Only the worker named on the lease may decide, and only once. A lease that has run out
        // still counts if nobody has claimed the run since. The row stays locked to the commit, so
        // Claim cannot hand it out meanwhile.
        if (c->Exec("SELECT 1 FROM runs WHERE id = $1 AND status = 'queued' AND lease_owner = $2 "
                    "FOR UPDATE",
                    {id, worker})
                .Rows() == 0)
            return std::nullopt;
        Decision decision = d;
        if (decision.accepted) {
            // RETURNING gives a row only when the insert took place, so `made` means the name was
            // free and is now this player's. The conflict clause relies on the unique index on
            // name_key from step 4.
            const bool made =
                job.tokenHash &&
                c->Exec(
                     "INSERT INTO players (name, name_key, token_hash, created_ms) VALUES ($1, "
                     "$2, $3, $4) ON CONFLICT (name_key) DO NOTHING RETURNING name",
                     {job.name, job.nameKey, job.tokenHash, std::to_string(nowMs)})
                        .Rows() > 0;
            if (!made) {
                // The name had an owner already or the run has no token: it passes only if the
                // stored hash matches. Of two queued runs for one new name with different tokens,
                // the first decided gets the name and the other is rejected here.
                const Result p =
                    c->Exec("SELECT token_hash FROM players WHERE name_key = $1", {job.nameKey});
                if (p.Rows() == 0 || !job.tokenHash || !SameSecret(*job.tokenHash, p.Text(0, 0))) {
                    // Starting from a fresh Decision drops the replay's mode and score, and the
                    // writes below go by this one instead of `d`.
                    decision = Decision{};
                    decision.reason =
                        "name: the name belongs to another player (its token is missing or wrong)";
                }
            }
        }
        // A rejected run keeps a reason and no mode, an accepted one a mode and no reason.
        // Clearing the lease takes the run out of LeaseHolders.
        c->Exec(
            "UPDATE runs SET status = $1, reason = $2, mode = $3, speed = $4, score = $5, play_ms "
            "= $6, "
            "lease_owner = NULL, lease_until = NULL, decided_ms = $7 WHERE id = $8",
            {decision.accepted ? "accepted" : "rejected",
             decision.accepted ? Param() : Param(decision.reason),
             decision.accepted ? Param(decision.mode) : Param(), std::to_string(decision.speed),
             std::to_string(decision.score), std::to_string(decision.playMs), std::to_string(nowMs),
             id});
        // A run better than the player's best on its board, or as good and older, becomes it, and
        // the board shows it under that run's name.
        if (decision.accepted)
            c->Exec(
                "INSERT INTO best (mode, speed, name_key, name, score, run) VALUES ($1, $2, $3, "
                "$4, "
                "$5, $6) ON CONFLICT (mode, speed, name_key) DO UPDATE SET name = EXCLUDED.name, "
                "score = EXCLUDED.score, run = EXCLUDED.run WHERE EXCLUDED.score > best.score OR "
                "(EXCLUDED.score = best.score AND EXCLUDED.run < best.run)",
                {decision.mode, std::to_string(decision.speed), job.nameKey, job.name,
                 std::to_string(decision.score), id});
        // Counted in the same transaction as the status, so a failure cannot leave one without the
        // other.
        c->Exec(
            "INSERT INTO tallies (what, n) VALUES ($1, 1) ON CONFLICT (what) DO UPDATE SET n = "
            "tallies.n + 1",
            {TallyOf(decision)});
        tx.Commit();
        // May differ from `d` when the name was refused, so the caller should go by this value.
        return decision;
    }

    Stats Statistics() override {
        Lease c(*this);
        Stats s;
        // Only the queue is counted from the runs themselves. Decided runs come from the tallies,
        // which Prune does not lower, so the figures still include runs that were deleted.
        s.queued = c->Exec("SELECT COUNT(*) FROM runs WHERE status = 'queued'").Int(0, 0);
        const Result r = c->Exec("SELECT what, n FROM tallies");
        for (int i = 0; i < r.Rows(); ++i) AddTally(s, r.Text(i, 0), r.Int(i, 1));
        return s;
    }

    // Runs go before tickets, because a ticket is deleted only when no run refers to it, and the
    // first loop may free some. Tickets of accepted runs therefore stay.
    Pruned Prune(std::int64_t rejectedBeforeMs, std::int64_t expiredBeforeMs) override {
        Pruned pruned;
        // Batches, so no transaction holds many rows for long. A queued cut checks that it goes
        // on from the earlier cuts under its ticket: those stay until it is decided.
        for (;;) {
            // Leased anew for each batch, so other calls can have the connection in between, and
            // each DELETE commits by itself.
            Lease c(*this);
            const Result r = c->Exec(
                "DELETE FROM runs WHERE id IN (SELECT id FROM runs AS r WHERE status = 'rejected' "
                "AND decided_ms < $1 AND NOT EXISTS (SELECT 1 FROM runs AS q WHERE q.ticket = "
                "r.ticket AND q.status = 'queued') LIMIT 500) RETURNING id",
                {std::to_string(rejectedBeforeMs)});
            // Rows counts returned rows, so without RETURNING it would be 0 and the loop would
            // stop early. For 1200 old runs the batches are 500, 500 and 200, the last being
            // short.
            pruned.runs += r.Rows();
            if (r.Rows() < 500) break;
        }
        for (;;) {
            Lease c(*this);
            const Result r = c->Exec(
                "DELETE FROM tickets WHERE id IN (SELECT id FROM tickets WHERE expires_ms < $1 AND "
                "NOT EXISTS (SELECT 1 FROM runs WHERE runs.ticket = tickets.id) LIMIT 500) "
                "RETURNING id",
                {std::to_string(expiredBeforeMs)});
            pruned.tickets += r.Rows();
            if (r.Rows() < 500) break;
        }
        return pruned;  // autovacuum gives the space to the next rows
    }

private:
    // The cut under its ticket for its game, when it is this very one: its answer was lost.
    static SubmitResult SentBefore(Connection& c, const Submission& s) {
        const Result r =
            c.Exec("SELECT id, name, token_hash, replay FROM runs WHERE ticket = $1 AND game = $2",
                   {s.ticket, std::to_string(s.game)});
        // Name, token hash and replay must all match, and a missing hash matches only a missing
        // one. No row at all means a later game was sent first, which also answers TicketUsed.
        if (r.Rows() > 0 && r.Text(0, 1) == s.name && r.MaybeText(0, 2) == s.tokenHash &&
            r.Text(0, 3) == s.replay)
            return {SubmitOutcome::SentBefore, r.Int(0, 0)};
        return {SubmitOutcome::TicketUsed, 0};
    }

    // A connection of the pool for one call.
    class Lease {
    public:
        // Waits without a time limit until a connection is free. A method holding a Lease should
        // not call another public method, which would wait for a second connection; the private
        // helpers take a Connection& for this reason. The last one returned is lent first, so
        // under light load the others may stay unopened.
        explicit Lease(PostgresStore& s) : s_(s) {
            std::unique_lock lock(s_.mutex_);
            s_.available_.wait(lock, [&] { return !s_.free_.empty(); });
            c_ = std::move(s_.free_.back());
            s_.free_.pop_back();
        }
        ~Lease() {
            // The next borrower must find no open transaction. This is done before taking the
            // lock, since it may talk to the server and would hold up the whole pool.
            c_->Rollback();
            std::lock_guard lock(s_.mutex_);
            s_.free_.push_back(std::move(c_));
            s_.available_.notify_one();
        }
        Connection* operator->() { return c_.get(); }
        Connection& operator*() { return *c_; }

    private:
        PostgresStore& s_;
        std::unique_ptr<Connection> c_;
    };

    // Declare it after the Lease, so that it ends first, while the connection is still held.
    class Tx {
    public:
        // BEGIN is sent on an idle connection, so Exec can replace a dropped one here; the
        // statements that follow are not retried.
        explicit Tx(Connection& c) : c_(c) { c_.Exec("BEGIN"); }
        ~Tx() {
            if (!done_) c_.Rollback();
        }
        void Commit() {
            c_.Exec("COMMIT");
            // Set only after COMMIT succeeds, so a commit that throws still goes through Rollback.
            done_ = true;
        }

    private:
        Connection& c_;
        bool done_ = false;
    };

    // All missing steps run in one transaction with their rows in schema_migrations, so a failure
    // at any of them leaves the schema as it was.
    static void Migrate(Connection& c) {
        Tx tx(c);
        // Several servers may start at once: one migrates, the others wait for it.
        c.Exec("SELECT pg_advisory_xact_lock(7262023)");
        c.Exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms "
            "BIGINT)");
        for (int version = 1; version <= kSchemaVersion; ++version) {
            if (Done(c, version)) continue;
            // A step with a text runs it; steps 3 and 4 have none and are matched by number. A new
            // step in code needs its own branch, or no server can start.
            if (const Migration* m = MigrationOf(version)) c.Script(m->postgres);
            else if (version == kForgetHandedOutSecretsStep) ForgetHandedOutSecrets(c);
            else if (version == kKeyNamesByLookStep) KeyNamesByLook(c);
            else throw StoreUnavailable("no schema step " + std::to_string(version));
            Applied(c, version);
        }
        tx.Commit();
    }

    static bool Done(Connection& c, int version) {
        return c.Exec("SELECT 1 FROM schema_migrations WHERE version = $1",
                      {std::to_string(version)})
                   .Rows() > 0;
    }

    static void Applied(Connection& c, int version) {
        c.Exec(
            "INSERT INTO schema_migrations (version, applied_ms) VALUES ($1, "
            "(EXTRACT(EPOCH FROM now()) * 1000)::BIGINT)",
            {std::to_string(version)});
    }

    static void ForgetHandedOutSecrets(Connection& c) {
        c.Exec("UPDATE runs SET new_token = NULL");
    }

    // The columns start out nullable because the keys come from NameKey in C++, and become NOT
    // NULL once filled. The unique index comes last, as players sharing a key would make it fail.
    static void KeyNamesByLook(Connection& c) {
        c.Script(
            "ALTER TABLE players ADD COLUMN name_key TEXT; "
            "ALTER TABLE runs ADD COLUMN name_key TEXT; "
            "CREATE TABLE players_folded (name TEXT NOT NULL, token_hash TEXT NOT NULL, "
            "created_ms BIGINT NOT NULL, name_key TEXT NOT NULL, folded_ms BIGINT NOT NULL)");
        // UNION gives each name once and includes names found only on runs, which need a key too.
        const Result names = c.Exec("SELECT name FROM players UNION SELECT name FROM runs");
        for (int i = 0; i < names.Rows(); ++i) {
            const std::string name = names.Text(i, 0), key = NameKey(name);
            c.Exec("UPDATE players SET name_key = $1 WHERE name = $2", {key, name});
            c.Exec("UPDATE runs SET name_key = $1 WHERE name = $2", {key, name});
        }
        // The first to hold a look keeps it; the later holders' rows are kept aside.
        const std::string later =
            "EXISTS (SELECT 1 FROM players AS first WHERE first.name_key = players.name_key AND "
            "(first.created_ms < players.created_ms OR (first.created_ms = players.created_ms AND "
            "first.name < players.name)))";
        // The copy must precede the delete, which uses the same condition. If "Ann" was created at
        // 100 and "ANN" at 200, both have the key "ann": Ann stays and ANN moves to
        // players_folded. Equal times are settled by name, so exactly one player is left for a
        // key.
        c.Script(("INSERT INTO players_folded SELECT name, token_hash, created_ms, name_key, "
                  "(EXTRACT(EPOCH FROM now()) * 1000)::BIGINT FROM players WHERE " +
                  later + "; DELETE FROM players WHERE " + later +
                  "; ALTER TABLE players ALTER COLUMN name_key SET NOT NULL; "
                  "ALTER TABLE runs ALTER COLUMN name_key SET NOT NULL; "
                  "CREATE UNIQUE INDEX players_name_key ON players (name_key)")
                     .c_str());
    }

    // Guards free_; available_ is signalled each time a connection comes back.
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const std::string& password) {
    return std::make_unique<PostgresStore>(url, password);
}

}  // namespace server
