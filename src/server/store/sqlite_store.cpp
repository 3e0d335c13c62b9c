// SPDX-License-Identifier: MIT
// server/store/sqlite_store.cpp: the board in one SQLite file (WAL), or in memory for tests.
#include "server/store/sqlite_store.h"

#include <sqlite3.h>

#include <mutex>
#include <string_view>

#include "server/store/migrations.h"
#include "server/store/secrets.h"

namespace server {
namespace {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, std::int64_t v) { return Check(sqlite3_bind_int64(stmt_, i, v)); }
    Statement& Bind(int i, const std::string& v) {
        return Check(
            sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Statement& Bind(int i, const std::optional<std::string>& v) {
        return v ? Bind(i, *v) : Check(sqlite3_bind_null(stmt_, i));
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    bool Null(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::optional<std::string> MaybeText(int col) {
        if (Null(col)) return std::nullopt;
        return Text(col);
    }

private:
    Statement& Check(int rc) {
        if (rc != SQLITE_OK) throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreUnavailable("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 10000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");  // an accepted run survives a power cut
        Exec("PRAGMA foreign_keys=ON");
        Migrate();
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    void AddTicket(const Ticket& t) override {
        std::lock_guard lock(mutex_);
        Statement(db_, "INSERT INTO tickets (id, seed, issued_ms, expires_ms) VALUES (?, ?, ?, ?)")
            .Bind(1, t.id)
            .Bind(2, std::to_string(t.seed))
            .Bind(3, t.issuedMs)
            .Bind(4, t.expiresMs)
            .Step();
    }

    SubmitResult Submit(const Submission& s) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        {
            Statement q(db_, "SELECT COUNT(*) FROM runs WHERE status = 'queued'");
            q.Step();
            if (static_cast<std::size_t>(q.Int(0)) >= s.queueLimit)
                return {SubmitOutcome::QueueFull, 0};
        }
        {
            Statement q(db_,
                        "SELECT expires_ms, (SELECT MAX(game) FROM runs WHERE ticket = tickets.id) "
                        "FROM tickets WHERE id = ?");
            q.Bind(1, s.ticket);
            if (!q.Step()) return {SubmitOutcome::NoSuchTicket, 0};
            if (!q.Null(1) && q.Int(1) >= s.game) return {SubmitOutcome::TicketUsed, 0};
            if (q.Null(1) && q.Int(0) <= s.nowMs) return {SubmitOutcome::TicketExpired, 0};
        }
        if (!TokenFits(s.name, s.tokenHash)) return {SubmitOutcome::NameTaken, 0};
        Statement(db_, "UPDATE tickets SET used = 1 WHERE id = ?").Bind(1, s.ticket).Step();
        Statement ins(
            db_,
            "INSERT INTO runs (ticket, game, name, token_hash, replay, submitted_ms, status) "
            "VALUES (?, ?, ?, ?, ?, ?, 'queued') RETURNING id");
        ins.Bind(1, s.ticket)
            .Bind(2, std::int64_t{s.game})
            .Bind(3, s.name)
            .Bind(4, s.tokenHash)
            .Bind(5, s.replay)
            .Bind(6, s.nowMs);
        ins.Step();
        const std::int64_t id = ins.Int(0);
        ins.Step();
        tx.Commit();
        return {SubmitOutcome::Queued, id};
    }

    std::optional<RunView> Run(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        RunView v;
        std::string status, mode, name;
        std::int64_t score = 0;
        {
            Statement q(db_,
                        "SELECT status, reason, mode, speed, score, name, new_token FROM runs "
                        "WHERE id = ?");
            q.Bind(1, id);
            if (!q.Step()) return std::nullopt;
            status = q.Text(0);
            v.reason = q.Text(1);
            mode = q.Text(2);
            const std::int64_t speed = q.Int(3);
            score = q.Int(4);
            name = q.Text(5);
            v.newToken = q.MaybeText(6);
            if (status != "accepted") {
                v.state = status == "rejected" ? RunState::Rejected : RunState::Pending;
                return v;
            }
            v.state = RunState::Accepted;
            Statement p(db_,
                        "SELECT COUNT(DISTINCT name) FROM runs WHERE status = 'accepted' AND mode "
                        "= ? AND speed = ? "
                        "AND name <> ? AND (score > ? OR (score = ? AND id < ?))");
            p.Bind(1, mode).Bind(2, speed).Bind(3, name).Bind(4, score).Bind(5, score).Bind(6, id);
            p.Step();
            v.place = static_cast<int>(p.Int(0)) + 1;
        }
        if (v.newToken)
            Statement(db_, "UPDATE runs SET new_token = NULL WHERE id = ?").Bind(1, id).Step();
        return v;
    }

    std::optional<std::string> AcceptedReplay(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Statement q(db_, "SELECT replay FROM runs WHERE id = ? AND status = 'accepted'");
        q.Bind(1, id);
        if (!q.Step()) return std::nullopt;
        return q.Text(0);
    }

    std::vector<BoardEntry> Board(const std::string& mode, int speed, int limit) override {
        std::lock_guard lock(mutex_);
        Statement q(db_,
                    "SELECT name, score, id FROM (SELECT name, score, id, ROW_NUMBER() OVER "
                    "(PARTITION BY name ORDER BY score DESC, id) AS n FROM runs "
                    "WHERE status = 'accepted' AND mode = ? AND speed = ?) AS best "
                    "WHERE n = 1 ORDER BY score DESC, id LIMIT ?");
        q.Bind(1, mode).Bind(2, speed).Bind(3, limit);
        std::vector<BoardEntry> out;
        while (q.Step()) out.push_back({q.Text(0), static_cast<int>(q.Int(1)), q.Int(2)});
        return out;
    }

    std::optional<Job> Claim(const std::string& worker, std::int64_t nowMs,
                             std::int64_t leaseMs) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        Job job;
        {
            Statement q(db_,
                        "UPDATE runs SET lease_owner = ?, lease_until = ?, attempts = attempts + 1 "
                        "WHERE id = "
                        "(SELECT id FROM runs WHERE status = 'queued' AND (lease_until IS NULL OR "
                        "lease_until < ?) "
                        "ORDER BY id LIMIT 1) RETURNING id, name, token_hash, replay, "
                        "submitted_ms, attempts, ticket, game");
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
            q.Step();
        }
        {
            Statement p(db_,
                        "SELECT replay FROM runs WHERE ticket = ? AND game < ? ORDER BY game DESC "
                        "LIMIT 1");
            p.Bind(1, job.ticket.id).Bind(2, std::int64_t{job.game});
            if (p.Step()) job.previous = p.Text(0);
        }
        {
            Statement t(db_, "SELECT seed, issued_ms, expires_ms FROM tickets WHERE id = ?");
            t.Bind(1, job.ticket.id);
            if (!t.Step()) throw StoreUnavailable("a run's ticket is missing");
            job.ticket.seed = std::stoull(t.Text(0));
            job.ticket.issuedMs = t.Int(1);
            job.ticket.expiresMs = t.Int(2);
        }
        tx.Commit();
        return job;
    }

    void ForgetLeases(const std::string& worker) override {
        std::lock_guard lock(mutex_);
        Statement q(db_,
                    "UPDATE runs SET lease_owner = NULL, lease_until = NULL, attempts = "
                    "MAX(attempts - 1, 0) WHERE status = 'queued' AND lease_owner = ?");
        q.Bind(1, worker);
        q.Step();
    }

    std::vector<std::string> LeaseHolders() override {
        std::lock_guard lock(mutex_);
        Statement q(db_,
                    "SELECT DISTINCT lease_owner FROM runs WHERE status = 'queued' AND "
                    "lease_owner IS NOT NULL");
        std::vector<std::string> out;
        while (q.Step()) out.push_back(q.Text(0));
        return out;
    }

    void EndLeases(const std::string& worker) override {
        std::lock_guard lock(mutex_);
        Statement(db_,
                  "UPDATE runs SET lease_owner = NULL, lease_until = NULL WHERE status = 'queued' "
                  "AND lease_owner = ?")
            .Bind(1, worker)
            .Step();
    }

    std::optional<Decision> Decide(const Job& job, const std::string& worker, const Decision& d,
                                   const std::string& newToken, std::int64_t nowMs) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        {
            Statement q(
                db_, "SELECT 1 FROM runs WHERE id = ? AND status = 'queued' AND lease_owner = ?");
            q.Bind(1, job.id).Bind(2, worker);
            if (!q.Step()) return std::nullopt;
        }
        Decision decision = d;
        std::optional<std::string> token;
        if (decision.accepted) {
            Statement p(db_, "SELECT token_hash FROM players WHERE name = ?");
            p.Bind(1, job.name);
            if (p.Step()) {
                if (!job.tokenHash || !SameSecret(*job.tokenHash, p.Text(0))) {
                    decision = Decision{};
                    decision.reason =
                        "name: the name belongs to another player (its token is missing or wrong)";
                }
            } else {
                Statement(db_,
                          "INSERT INTO players (name, token_hash, created_ms) VALUES (?, ?, ?)")
                    .Bind(1, job.name)
                    .Bind(2, TokenHash(newToken))
                    .Bind(3, nowMs)
                    .Step();
                token = newToken;
            }
        }
        Statement u(
            db_,
            "UPDATE runs SET status = ?, reason = ?, mode = ?, speed = ?, score = ?, play_ms = ?, "
            "new_token = ?, lease_owner = NULL, lease_until = NULL, decided_ms = ? WHERE id = ?");
        u.Bind(1, std::string(decision.accepted ? "accepted" : "rejected"));
        u.Bind(2, decision.accepted ? std::optional<std::string>() : decision.reason);
        u.Bind(3, decision.accepted ? std::optional<std::string>(decision.mode) : std::nullopt);
        u.Bind(4, decision.speed)
            .Bind(5, decision.score)
            .Bind(6, decision.playMs)
            .Bind(7, token)
            .Bind(8, nowMs);
        u.Bind(9, job.id).Step();
        tx.Commit();
        return decision;
    }

    Stats Statistics() override {
        std::lock_guard lock(mutex_);
        Stats s;
        Statement q(db_,
                    "SELECT status, CASE WHEN status = 'rejected' THEN substr(reason, 1, "
                    "instr(reason || ':', ':') - 1) "
                    "ELSE '' END AS why, COUNT(*) FROM runs GROUP BY status, why");
        while (q.Step()) {
            const std::string status = q.Text(0);
            if (status == "queued") s.queued += q.Int(2);
            else if (status == "accepted") s.accepted += q.Int(2);
            else s.rejectedBy[q.Text(1)] += q.Int(2);
        }
        return s;
    }

private:
    // BEGIN IMMEDIATE takes the write lock first, so two processes never both read then write.
    class Transaction {
    public:
        explicit Transaction(SqliteStore& s) : s_(s) { s_.Exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void Commit() {
            s_.Exec("COMMIT");
            done_ = true;
        }

    private:
        SqliteStore& s_;
        bool done_ = false;
    };

    bool TokenFits(const std::string& name, const std::optional<std::string>& tokenHash) {
        Statement p(db_, "SELECT token_hash FROM players WHERE name = ?");
        p.Bind(1, name);
        if (!p.Step()) return true;
        return tokenHash && SameSecret(*tokenHash, p.Text(0));
    }

    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreUnavailable("sqlite: " + why);
        }
    }

    void Migrate() {
        Exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms "
            "BIGINT)");
        for (const Migration& m : Migrations()) {
            Transaction tx(*this);
            Statement q(db_, "SELECT 1 FROM schema_migrations WHERE version = ?");
            q.Bind(1, m.version);
            if (q.Step()) continue;
            Exec(m.sqlite);
            Statement(db_,
                      "INSERT INTO schema_migrations (version, applied_ms) VALUES (?, "
                      "strftime('%s','now') * 1000)")
                .Bind(1, m.version)
                .Step();
            tx.Commit();
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

}  // namespace server
