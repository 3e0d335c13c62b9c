// SPDX-License-Identifier: MIT
// The board on a real PostgreSQL cluster (run inside with_postgres.sh): servers and workers sharing
// it, a worker killed or stalled mid-verification, and the database restarted under load.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/replay/sha256.h"
#include "server/store/migrations.h"
#include "server/store/name_key.h"
#include "server/store/secrets.h"
#include "server/store/store.h"
#include "server_fixture.h"

namespace servertest {
namespace {

// The cluster with_postgres.sh made, or nothing outside it.
bool HaveCluster() {
    // Both variables are needed: Cluster() runs the text of FIZZ_PG_START as a shell command, and
    // the database URLs are built from PGPORT.
    return std::getenv("FIZZ_PG_START") != nullptr && std::getenv("PGPORT") != nullptr;
}

// A macro and not a function, because GTEST_SKIP returns from the function it is written in: it
// has to expand in the test's own body, ahead of the first use of the cluster. The caller supplies
// the closing semicolon.
#define NEED_CLUSTER()  \
    if (!HaveCluster()) \
    GTEST_SKIP() << "no PostgreSQL cluster here: the PostgresBoard ctest runs these inside one"

// Runs one statement on the "postgres" database and returns the first column of the first row, or
// "" when there are no rows. A failure is reported without stopping the test, so the caller goes
// on with "".
std::string Admin(const std::string& sql) {
    // Only the database is named here; libpq takes host, port and user from its PG* environment
    // variables.
    PGconn* c = PQconnectdb("dbname=postgres");
    PGresult* r = PQexec(c, sql.c_str());
    // The error and the value are copied into strings now because libpq's pointers belong to the
    // result and die with PQclear.
    std::string error =
        PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK
            ? ""
            : PQresultErrorMessage(r);
    std::string value =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    EXPECT_EQ(error, "") << sql;
    return value;
}

// A fresh database of the cluster for one test, as the server's --db URL.
std::string FreshDatabase(const std::string& name) {
    // A database left by an earlier run would make CREATE fail. The two statements go in separate
    // calls because PostgreSQL refuses both inside a transaction block, which is what several
    // statements in one PQexec become. The name is not quoted, so it must be a plain lower-case
    // identifier.
    Admin("DROP DATABASE IF EXISTS " + name);
    Admin("CREATE DATABASE " + name);
    return "postgresql://" + std::string(std::getenv("PGUSER")) +
           "@127.0.0.1:" + std::getenv("PGPORT") + "/" + name;
}

// Returns the first value as text. A failed connection, a failed statement and an empty result all
// give "", so compare the answer with text that is not empty, as the tests here do; then an error
// cannot pass as a match.
std::string Query(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string value =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    return value;
}

// Takes the name of the environment variable that holds the command, not the command itself. The
// ASSERT leaves only this function: a test that calls it carries on after a failure.
void Cluster(const char* which) {
    const std::string command = std::string(std::getenv(which)) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Adds nothing to its base; it gives these tests a suite name of their own to be selected by.
class PostgresBoard : public RecordedRunsTest {};

// Polls every 50 ms, 20 times a second: 30 seconds make 600 polls, plus whatever time done()
// itself takes. Returns as soon as the condition holds.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

TEST_F(PostgresBoard, TwoServersAndTwoWorkersShareOneBoard) {
    NEED_CLUSTER();
    const std::string db = FreshDatabase("shared");
    // Neither server has workers of its own, so the runs can only be decided by the two separate
    // worker processes below.
    ServerProcess a({"--db=" + db, "--test-seed=1", "--workers=0"});
    ServerProcess b(
        {"--db=" + db, "--test-seed=1", "--workers=0"});  // migrates nothing: it is done
    ServerProcess w1({"--db=" + db, "--verify-only"}, false),
        w2({"--db=" + db, "--verify-only"}, false);
    const std::int64_t taken = NowMs();
    std::vector<std::string> tickets;
    // Odd tickets come from a and even ones from b; the submissions below swap the two, so each
    // ticket is spent at the server that did not issue it. Taking all six first lets a single wait
    // cover them.
    for (int i = 0; i < 6; ++i) tickets.push_back(TakeTicket(i % 2 ? a : b));
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        // A ticket from one server is good at the other: they are one board.
        const Answer sent = SubmitRun(i % 2 ? b : a, tickets[static_cast<std::size_t>(i)],
                                      "p" + std::to_string(i), Replay());
        ASSERT_EQ(sent.status, 202) << sent.text;
        ids.push_back(sent.body["id"]);
    }
    for (std::int64_t id : ids)
        EXPECT_EQ(WaitDecided(a, id)["status"], "accepted") << w1.Log() << w2.Log();
    EXPECT_EQ(Get(a, "/api/v1/boards/plain/3").body, Get(b, "/api/v1/boards/plain/3").body);
    // Six different names, p0 to p5, so the same replay gives six entries and not one.
    EXPECT_EQ(Get(a, "/api/v1/boards/plain/3").body["entries"].size(), 6u);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM schema_migrations"),
              std::to_string(server::kSchemaVersion));
    // Recorded but not asserted: one worker may rightly be quick enough to take all six runs.
    const bool bothWorked = w1.Log().find("accepted") != std::string::npos &&
                            w2.Log().find("accepted") != std::string::npos;
    RecordProperty("both_workers_took_runs", bothWorked ? "yes" : "no");
}

TEST_F(PostgresBoard, ARunsCutsShareItsTicketAndTwoCutsOfOneGameAtOnceMakeOneRun) {
    NEED_CLUSTER();
    ASSERT_EQ(Cuts().size(), 2u);
    const std::string db = FreshDatabase("cuts");
    // Only a has workers, so runs queued through b are decided by a as well, by way of the shared
    // database.
    ServerProcess a({"--db=" + db, "--test-seed=1", "--rate-limit=0"});
    ServerProcess b({"--db=" + db, "--test-seed=1", "--rate-limit=0", "--workers=0"});
    const std::int64_t taken = NowMs();
    std::vector<std::string> tickets;
    for (int i = 0; i < 8; ++i) tickets.push_back(TakeTicket(a));
    WaitUntilPast(taken, RunMs(Cuts()[0]) + 600);
    // The same game's cut sent twice at the same moment, to two servers of one board: one queues
    // it, the other names that run; every other ticket also gets another player's cut at once,
    // refused.
    std::vector<std::int64_t> ids;
    // Even tickets send one name twice and expect 202 and 200; odd ones send, for example, "p1"
    // and "p1x" and expect 202 and 409. Eight tickets make four pairs of each kind.
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        Answer one, two;
        // A starting gate: each thread counts itself in and spins until both are there, so the two
        // submissions leave as nearly together as possible.
        std::atomic<int> ready{0};
        const bool same = i % 2 == 0;
        const auto send = [&](const ServerProcess& s, Answer& out, const std::string& name) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            out = SubmitRun(s, tickets[i], name, Cuts()[0]);
        };
        const std::string name = "p" + std::to_string(i);
        std::thread first([&] { send(a, one, name); }),
            second([&] { send(b, two, same ? name : name + "x"); });
        first.join();
        second.join();
        // Either server may win the race, so the statuses are compared without regard to order.
        const std::multiset<int> got = {one.status, two.status};
        EXPECT_EQ(got, (std::multiset<int>{202, same ? 200 : 409})) << one.text << two.text;
        const Answer& queued = one.status == 202 ? one : two;
        const Answer& other = one.status == 202 ? two : one;
        if (same) {
            // The defaults differ, -1 and 0, so two answers that both lack an id do not count as
            // equal. The check on the repeated cut further down does the same.
            EXPECT_EQ(other.body.value("id", std::int64_t{-1}),
                      queued.body.value("id", std::int64_t{0}));
        } else {
            EXPECT_EQ(other.body.value("error", ""), "ticket: the ticket was used already");
        }
        ids.push_back(queued.body.value("id", std::int64_t{0}));
    }
    for (std::int64_t id : ids) EXPECT_EQ(WaitDecided(a, id)["status"], "accepted") << a.Log();
    WaitUntilPast(taken, RunMs(Cuts()[1]) + 600);
    // The second cut goes in on a ticket whose first cut was queued under "p0": a ticket serves
    // both cuts, and the name may change between them.
    const Answer later = SubmitRun(b, tickets[0], "ki", Cuts()[1]);
    ASSERT_EQ(later.status, 202) << later.text;
    const json second = WaitDecided(a, later.body["id"]);
    EXPECT_EQ(second["status"], "accepted") << second.dump() << a.Log();
    EXPECT_EQ(second["place"], 1);
    // Sending the same cut again under the same name returns the run already made, while another
    // name for that cut is refused with 409.
    const Answer again = SubmitRun(a, tickets[0], "ki", Cuts()[1]);
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body.value("id", std::int64_t{0}), later.body.value("id", std::int64_t{-1}));
    EXPECT_EQ(SubmitRun(a, tickets[0], "jo", Cuts()[1]).status, 409);
    const json entries = Get(b, "/api/v1/boards/plain/3").body["entries"];
    // Eight runs of the first cut, one for each ticket, and the one run of the second cut make
    // nine; repeats and refusals added none.
    ASSERT_EQ(entries.size(), 9u) << entries.dump();
    EXPECT_EQ(entries[0]["name"], "ki");
    EXPECT_EQ(entries[0]["score"], 95);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM runs"), "9");
    // Both cuts hang on the one ticket, as games 1 and 2.
    EXPECT_EQ(
        Query(db, "SELECT string_agg(game::text, ',' ORDER BY game) FROM runs WHERE ticket = '" +
                      tickets[0] + "'"),
        "1,2");
}

TEST_F(PostgresBoard, AWorkerKilledOrStalledMidVerificationLeavesTheRunToAnotherAndItIsPlacedOnce) {
    NEED_CLUSTER();
    const std::string db = FreshDatabase("leases");
    // A game that takes its time: a wrapper that waits, then runs the real binary, which the
    // sandbox lets it reach as the wrapper's installed data. The sandbox allows no fork: the
    // probe waits and becomes the game.
    fizztest::TempDir slow;
    std::filesystem::create_directories(slow.File("bin"));
    std::filesystem::create_directories(slow.File("share/fizzlark"));
    std::filesystem::copy_file(FIZZ_BINARY, slow.File("share/fizzlark/fizzlark"));
    std::filesystem::copy_file(FIZZ_SANDBOX_PROBE, slow.File("share/fizzlark/probe"));
    // A root server plays runs as nobody, who must reach them.
    chmod(slow.Path().c_str(), 0755);
    {
        // The inner scope closes the script before any worker starts it: its text must be flushed,
        // and Linux will not execute a file still open for writing.
        std::ofstream script(slow.File("bin/fizzlark"));
        // The shell execs the probe, which sleeps 3 seconds and then execs the real game with the
        // worker's own arguments from "$@". One process goes through all three programs.
        script << "#!/bin/sh\nexec " << slow.File("share/fizzlark/probe") << " wait-exec 3 "
               << slow.File("share/fizzlark/fizzlark") << " \"$@\"\n";
    }
    chmod(slow.File("bin/fizzlark").c_str(), 0755);

    // With no workers in this server, the slow worker is the one there to claim the run.
    ServerProcess s({"--db=" + db, "--test-seed=1", "--workers=0"});
    const std::int64_t taken = NowMs();
    const std::string first = TakeTicket(s), second = TakeTicket(s);
    WaitUntilPast(taken, RunMs(Replay()) + 600);

    struct Case {
        const char* what;
        std::string ticket;
        std::string name;
        bool stall;
    };
    const Case cases[] = {{"killed", first, "killed", false}, {"stalled", second, "stalled", true}};
    for (const Case& c : cases) {
        const Answer sent = SubmitRun(s, c.ticket, c.name, Replay());
        ASSERT_EQ(sent.status, 202) << sent.text;
        const std::int64_t id = sent.body["id"];
        ServerProcess slowWorker(
            {"--db=" + db, "--verify-only", "--cpu-limit=1", "--game=" + slow.File("bin/fizzlark")},
            false);
        // The log line shows that the slow worker holds the run. The 3 seconds of waiting in the
        // wrapper leave time to kill or stop it before it has a result.
        ASSERT_TRUE(WaitFor(
            [&] {
                return slowWorker.Log().find("run " + std::to_string(id) + ": verifying") !=
                       std::string::npos;
            },
            30))
            << c.what << ": " << slowWorker.Log();
        // Killed outright, or stopped with its lease running out to wake after another has decided.
        if (c.stall) slowWorker.Pause();
        else slowWorker.Kill();
        // Started only after the slow worker has claimed the run; a rescuer already running could
        // take it first and nothing would be rescued.
        ServerProcess rescuer({"--db=" + db, "--verify-only", "--cpu-limit=1"}, false);
        const json decided = WaitDecided(s, id);
        EXPECT_EQ(decided["status"], "accepted")
            << c.what << ": " << decided.dump() << rescuer.Log();
        if (c.stall) {
            // Woken only after the rescuer's decision is in, so the late worker has to notice that
            // the run is no longer its own.
            slowWorker.Resume();
            EXPECT_TRUE(WaitFor(
                [&] {
                    return slowWorker.Log().find("lease passed to another worker") !=
                           std::string::npos;
                },
                30))
                << slowWorker.Log();
        }
        // One attempt by the slow worker and one by the rescuer. The stalled worker's waking must
        // not add a third.
        EXPECT_EQ(Query(db, "SELECT attempts FROM runs WHERE id = " + std::to_string(id)), "2")
            << c.what;
    }
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    EXPECT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM runs WHERE status = 'accepted'"), "2");
}

TEST_F(PostgresBoard, ADatabaseRestartedUnderLoadGives503MeanwhileAndLosesNothingAccepted) {
    NEED_CLUSTER();
    const std::string db = FreshDatabase("restart");
    ServerProcess s({"--db=" + db, "--test-seed=1", "--workers=2", "--rate-limit=0"});
    const std::int64_t taken = NowMs();
    std::vector<std::string> tickets;
    // All tickets are taken while the database is up, so the outage can only hit submissions.
    for (int i = 0; i < 40; ++i) tickets.push_back(TakeTicket(s));
    WaitUntilPast(taken, RunMs(Replay()) + 600);

    std::atomic<int> unavailable{0};
    // Filled by the load thread alone and read only after join(), so it needs no lock.
    std::vector<std::int64_t> ids;
    std::thread load([&] {
        for (std::size_t i = 0; i < tickets.size(); ++i) {
            for (int attempt = 0; attempt < 200; ++attempt) {  // bounded: 200 x 50 ms at most a run
                const Answer a = SubmitRun(s, tickets[i], "r" + std::to_string(i), Replay());
                if (a.status == 202) {
                    ids.push_back(a.body["id"]);
                    break;
                }
                // While the database is away, 503 with a retry time is the only answer allowed
                // besides 202. The same ticket and replay are then sent again, so a refused
                // attempt must not spend the ticket.
                EXPECT_EQ(a.status, 503) << a.text;
                EXPECT_FALSE(a.retryAfter.empty());
                ++unavailable;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // 40 runs with 30 ms between them last at least 1.2 seconds, so the stop at about 300
            // ms falls in the middle of the load.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Cluster("FIZZ_PG_STOP");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Answer health = Get(s, "/healthz");
    // The server must stay up and answer for itself while its database is down, not exit or hang.
    EXPECT_EQ(health.status, 503) << health.text;
    Cluster("FIZZ_PG_START");
    load.join();
    EXPECT_GT(unavailable.load(), 0) << "the load met the restart";
    // Each ticket got its 202 in the end; the checks below then find every one of those runs
    // decided and on the board.
    EXPECT_EQ(ids.size(), tickets.size());
    for (std::int64_t id : ids) EXPECT_EQ(WaitDecided(s, id)["status"], "accepted") << s.Log();
    EXPECT_EQ(Get(s, "/api/v1/boards/plain/3").body["entries"].size(), tickets.size());
    EXPECT_EQ(Get(s, "/healthz").status, 200);
}

// A role that must give its password: from --db-password-file or libpq's PGPASSFILE, never from
// the logs; without one the server does not start.
TEST_F(PostgresBoard, ThePasswordComesFromAFileOrLibpqsOwnPlaces) {
    NEED_CLUSTER();
    // The database goes before the role, since PostgreSQL will not drop a role that still owns
    // one.
    Admin("DROP DATABASE IF EXISTS guarded");
    Admin("DROP ROLE IF EXISTS fizz_password");
    Admin("CREATE ROLE fizz_password LOGIN PASSWORD 'pg-Secret-7'");
    Admin("CREATE DATABASE guarded OWNER fizz_password");
    const std::string db =
        "--db=postgresql://fizz_password@127.0.0.1:" + std::string(std::getenv("PGPORT")) +
        "/guarded";
    fizztest::TempDir dir;
    {
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before a server reads them.
        std::ofstream(dir.File("pw")) << "pg-Secret-7\n";
        std::ofstream(dir.File("wrong")) << "not-it\n";
        // libpq's format is host:port:database:user:password, with * matching any port. libpq
        // ignores the file if group or others have access to it, hence the 0600 below.
        std::ofstream(dir.File("pgpass")) << "127.0.0.1:*:guarded:fizz_password:pg-Secret-7\n";
    }
    ::chmod(dir.File("pgpass").c_str(), 0600);
    // The empty name stands for no password file at all, the other for a file with a wrong
    // password. Both must end the server with the same exit code and a message that speaks of the
    // password without showing the one tried.
    for (const char* file : {"", "wrong"}) {
        std::vector<std::string> args = {db, "--workers=0"};
        if (*file) args.push_back("--db-password-file=" + dir.File(file));
        const fizztest::RunResult r =
            fizztest::RunProgram(FIZZ_SERVER_BINARY, args, dir.Path(), {});
        EXPECT_EQ(r.exitCode, 69) << file << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("password"), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stderrText.find("not-it"), std::string::npos) << r.stderrText;
    }
    {
        ServerProcess s({db, "--workers=0", "--db-password-file=" + dir.File("pw")});
        EXPECT_EQ(Get(s, "/healthz").status, 200) << s.Log();
        EXPECT_EQ(s.Log().find("pg-Secret-7"), std::string::npos) << s.Log();
    }
    ::setenv("PGPASSFILE", dir.File("pgpass").c_str(), 1);
    {
        // No password option here: the child process inherits PGPASSFILE from this one. It is
        // unset afterwards so that later tests do not inherit it too.
        ServerProcess s({db, "--workers=0"});
        EXPECT_EQ(Get(s, "/healthz").status, 200) << s.Log();
    }
    ::unsetenv("PGPASSFILE");
}

// A board from before names were told apart by their look, on PostgreSQL: the first of three
// lookalike players keeps the name, every run stays and shows once on the board.
TEST_F(PostgresBoard, ABoardWithLookalikePlayersUpgradesToOneHolderWithEveryRunKept) {
    NEED_CLUSTER();
    const std::string db = FreshDatabase("lookalikes");
    // Builds the old board by hand: versions 1 and 2 are marked as applied and their own SQL is
    // run, so the server has only the later migrations left to do.
    std::string sql =
        "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT);"
        "INSERT INTO schema_migrations VALUES (1, 0), (2, 0);";
    sql += server::Migrations().at(0).postgres;
    sql += ";";
    sql += server::Migrations().at(1).postgres;
    // Hashes the same token that PlayerToken gives, so that a submission made below with that
    // token matches the stored player.
    const auto hash = [](const std::string& name) {
        return platform::replay::DigestHex(platform::replay::Sha256(PlayerToken(name)));
    };
    // The insertion order differs from the age: 'Ann' is the oldest at 10 but comes second, after
    // 'Ann ' at 20. The best score, 50, also belongs to 'Ann ', so neither row order nor score can
    // pass for being first.
    sql +=
        ";INSERT INTO tickets (id, seed, issued_ms, expires_ms, used) VALUES "
        "('t1', '1', 0, 1, 1), ('t2', '1', 0, 1, 1), ('t3', '1', 0, 1, 1);"
        "INSERT INTO players (name, token_hash, created_ms) VALUES "
        "('Ann ', '" +
        hash("Ann ") + "', 20), ('Ann', '" + hash("Ann") +
        "', 10), "
        "('ANN', '" +
        hash("ANN") +
        "', 30);"
        "INSERT INTO runs (ticket, game, name, replay, submitted_ms, status, mode, speed, score, "
        "play_ms, attempts, decided_ms, new_token) VALUES "
        "('t1', 1, 'Ann ', 'r1', 0, 'accepted', 'plain', 3, 50, 4000, 1, 0, 'unread'),"
        "('t2', 1, 'Ann', 'r2', 0, 'accepted', 'plain', 3, 40, 4000, 1, 0, NULL),"
        "('t3', 1, 'ANN', 'r3', 0, 'accepted', 'plain', 3, 30, 4000, 1, 0, NULL);";
    {
        PGconn* c = PQconnectdb(db.c_str());
        // One PQexec runs the whole string as a single transaction and stops at the first error,
        // so the status of the last result speaks for all the statements.
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
    }
    ServerProcess s({"--db=" + db, "--test-seed=1"});
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    ASSERT_EQ(entries.size(), 1u) << entries.dump() << s.Log();
    EXPECT_EQ(entries[0]["score"], 50) << "the best run of the look";
    // The ids follow the order of insertion, so run 1 must still hold replay "r1", and so on,
    // including the two runs the board does not show.
    for (int id : {1, 2, 3})
        EXPECT_EQ(Get(s, "/api/v1/runs/" + std::to_string(id) + "/replay").text,
                  "r" + std::to_string(id));
    const std::int64_t taken = NowMs();
    const std::string one = TakeTicket(s), two = TakeTicket(s);
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    // "ANN" had a player row of its own before the upgrade but is refused now; "ann", never seen
    // before, is let in with the token of "Ann", who holds the look.
    EXPECT_EQ(SubmitRun(s, one, "ANN", Replay()).status, 403);
    const Answer sent = SubmitRun(s, two, "ann", Replay(), PlayerToken("Ann"));
    ASSERT_EQ(sent.status, 202) << sent.text;
    EXPECT_EQ(WaitDecided(s, sent.body["id"])["status"], "accepted") << s.Log();
    EXPECT_EQ(Get(s, "/api/v1/boards/plain/3").body["entries"].size(), 1u)
        << "a new run under the look is the same player's";
    // Three lookalikes less the one holder leave two folded players.
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM players_folded"), "2");
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM runs WHERE new_token IS NOT NULL"), "0");
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM best"), "1") << "one best for the look";
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM schema_migrations"),
              std::to_string(server::kSchemaVersion));
}

// The kept tables and pruning as PostgreSQL writes them: one best per look, shown by its run's
// name; a rejected cut stays while the cut after it waits; a ticket whose cuts were pruned stays
// spent.
TEST_F(PostgresBoard, TheBestIsKeptPerLookAndPruningKeepsWhatAQueuedCutNeeds) {
    NEED_CLUSTER();
    using namespace server;
    // The store is used directly, without a server: times are passed in as plain numbers, so
    // nothing here waits on a clock.
    const std::unique_ptr<Store> store = OpenStore(FreshDatabase("kept"));
    const std::string token = std::string(64, 'a');
    int tickets = 0;
    // The replay text carries the game number, "r1" or "r2", which is how the test later tells
    // which cut a job continues from. All names share one token, so lookalikes count as the same
    // player.
    const auto sent = [&](const std::string& ticket, int game, const std::string& name) {
        return Submission{
            ticket, game, name, NameKey(name), TokenHash(token), "r" + std::to_string(game),
            1000,   100};
    };
    // Claims straight after submitting, while no other run is queued, so the job returned is the
    // one just sent. If nothing could be claimed, an empty job comes back and the later checks
    // fail.
    const auto queue = [&](const std::string& name) {
        const std::string ticket = "t" + std::to_string(++tickets);
        store->AddTicket({ticket, 1, 0, 2000});
        EXPECT_EQ(store->Submit(sent(ticket, 1, name)).outcome, SubmitOutcome::Queued);
        return store->Claim("w", 1000, 60000).value_or(Job{});
    };
    // A score of 0 stands for a rejection; anything above it is accepted on the plain board at
    // speed 3.
    const auto decide = [&](const Job& job, int score, std::int64_t nowMs) {
        Decision d;
        d.accepted = score > 0;
        d.mode = "plain";
        d.speed = 3;
        d.score = score;
        d.reason = score > 0 ? "" : "no-place: none";
        ASSERT_TRUE(store->Decide(job, "w", d, nowMs).has_value());
    };
    const auto board = [&] {
        std::string out;
        for (const BoardEntry& e : store->Board("plain", 3, 100))
            out += e.name + " " + std::to_string(e.score) + "; ";
        return out;
    };
    const Job ann = queue("Ann"), bo = queue("bo"), ann2 = queue("ann ");
    decide(ann, 50, 1000);
    decide(bo, 60, 1000);
    decide(ann2, 70, 1000);
    // The two spaces are right: the name "ann " ends in one and board() adds another. Its 70
    // replaces the 50 of "Ann", so the look has one entry.
    EXPECT_EQ(board(), "ann  70; bo 60; ");
    // The run with 50 has only bo's 60 ahead of it. Its own player's 70 is not counted, or the
    // place would be 3.
    EXPECT_EQ(store->Run(ann.id)->place, 2);

    const Job first = queue("cy");
    decide(first, 0, 1000);
    EXPECT_EQ(store->Submit(sent(first.ticket.id, 2, "cy")).outcome, SubmitOutcome::Queued);
    const Job second = store->Claim("w", 1000, 60000).value_or(Job{});
    // The second cut is handed out with the first cut's replay although that first run was
    // rejected, which is why pruning must spare it for now.
    ASSERT_EQ(second.previous, "r1");
    EXPECT_EQ(store->Prune(10000, 0).runs, 0) << "the queued cut goes on from the first";
    decide(second, 0, 1000);
    // With the second cut decided, nothing needs the first any longer and both rejected runs go;
    // the three accepted ones stay.
    EXPECT_EQ(store->Prune(10000, 0).runs, 2);
    EXPECT_EQ(store->Submit(sent(first.ticket.id, 1, "cy")).outcome, SubmitOutcome::TicketUsed)
        << "the ticket is live, but spent";
    EXPECT_EQ(store->Statistics().accepted, 3);
}

}  // namespace
}  // namespace servertest
