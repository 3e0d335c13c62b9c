// SPDX-License-Identifier: MIT
// Who holds a name on a real board: the player's own secret, never shown to anyone else; a send
// whose answer was lost, sent again; names that look the same on the board.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/replay/sha256.h"
#include "server/store/migrations.h"
#include "server_fixture.h"

namespace servertest {
namespace {

class Players : public RecordedRunsTest {
protected:
    std::vector<std::string> TicketsPlayed(const ServerProcess& s, int n) {
        const std::int64_t taken = NowMs();
        std::vector<std::string> tickets;
        for (int i = 0; i < n; ++i) tickets.push_back(TakeTicket(s));
        WaitUntilPast(taken, RunMs(Replay()) + 600);
        return tickets;
    }
};

// Run ids count up: whoever polls the next id reads the first verdict under a new name as soon
// as the player does. Nothing there may let them play under it.
TEST_F(Players, AnotherReaderOfARunsStatusCannotTakeItsName) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::vector<std::string> tickets = TicketsPlayed(s, 4);
    const Answer sent = SubmitRun(s, tickets[0], "jo", Replay());
    ASSERT_EQ(sent.status, 202) << sent.text;
    const std::int64_t id = sent.body["id"];
    // The attacker polls the id every 10 ms (at most 60 s) and keeps whatever it learns.
    json seen;
    for (int i = 0; i < 6000; ++i) {
        seen = Get(s, "/api/v1/runs/" + std::to_string(id)).body;
        if (seen.value("status", "") != "pending") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(seen.value("status", ""), "accepted") << seen.dump() << s.Log();
    EXPECT_FALSE(seen.contains("token")) << seen.dump();
    const std::string stolen = seen.value("token", std::string(64, '0'));
    const Answer taken = SubmitRun(s, tickets[1], "jo", Replay(), stolen);
    EXPECT_EQ(taken.status, 403) << taken.text;
    if (taken.status == 202) {
        const json decided = WaitDecided(s, taken.body["id"]);
        EXPECT_NE(decided["status"], "accepted") << "the attacker plays as jo";
    }
    EXPECT_EQ(SubmitRun(s, tickets[3], "jo", Replay(), kNoToken).status, 400);
    // The player's own secret still holds the name.
    const Answer again = SubmitRun(s, tickets[2], "jo", Replay());
    ASSERT_EQ(again.status, 202) << again.text;
    EXPECT_EQ(WaitDecided(s, again.body["id"])["status"], "accepted");
}

// The database restarted or the network dropped after the run was queued: the client sends the
// same cut again and learns its run, where a different cut under the ticket is still refused.
TEST_F(Players, TheSameCutSentAgainIsItsRunAndAnotherCutIsRefused) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::vector<std::string> tickets = TicketsPlayed(s, 1);
    const Answer first = SubmitRun(s, tickets[0], "jo", Replay());
    ASSERT_EQ(first.status, 202) << first.text;
    const Answer again = SubmitRun(s, tickets[0], "jo", Replay());
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body.value("id", 0), first.body.value("id", -1)) << again.text;
    EXPECT_EQ(WaitDecided(s, first.body["id"])["status"], "accepted");
    const Answer decided = SubmitRun(s, tickets[0], "jo", Replay());
    EXPECT_EQ(decided.status, 200) << decided.text;
    EXPECT_EQ(decided.body.value("status", ""), "accepted") << decided.text;
    EXPECT_FALSE(decided.body.contains("token"));
    struct Case {
        const char* what;
        std::string name, token, replay;
    };
    const Case others[] = {
        {"another replay", "jo", "", WithRecordedLine(Replay(), "recorded window 2001-02-03")},
        {"another name", "Jo2", "", Replay()},
        {"another secret", "jo", PlayerToken("someone else"), Replay()},
    };
    for (const Case& c : others) {
        const Answer a = SubmitRun(s, tickets[0], c.name, c.replay, c.token);
        EXPECT_EQ(a.status, 409) << c.what << ": " << a.text;
        EXPECT_EQ(a.body.value("error", ""), "ticket: the ticket was used already") << c.what;
    }
}

// What a player expects on a public board: names that look the same there are one player's.
TEST_F(Players, NamesThatLookTheSameOnTheBoardAreOnePlayers) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::vector<std::string> tickets = TicketsPlayed(s, 7);
    const json ann = WaitDecided(s, SubmitRun(s, tickets[0], "Ann Lee", Replay()).body["id"]);
    ASSERT_EQ(ann["status"], "accepted") << ann.dump() << s.Log();
    // Spaces at the ends, a no-break space, two spaces for one, another case: Ann Lee to a reader.
    const char* lookalikes[] = {"Ann Lee ", " Ann Lee", "Ann\xc2\xa0Lee",
                                "Ann  Lee", "ANN LEE",  "ann lee"};
    for (std::size_t i = 0; i < std::size(lookalikes); ++i) {
        const Answer a = SubmitRun(s, tickets[i + 1], lookalikes[i], Replay());
        EXPECT_EQ(a.status, 403) << "\"" << lookalikes[i] << "\": " << a.text;
    }
    // The holder may type it any of those ways; the board shows it trimmed, once.
    const Answer own =
        SubmitRun(s, tickets[6], "ANN\xc2\xa0LEE ", Replay(), PlayerToken("Ann Lee"));
    ASSERT_EQ(own.status, 202) << own.text;
    EXPECT_EQ(WaitDecided(s, own.body["id"])["status"], "accepted");
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_EQ(entries[0]["name"], "Ann Lee");
    const json later = Get(s, "/api/v1/runs/" + std::to_string(own.body["id"].get<int>())).body;
    EXPECT_EQ(later.value("place", 0), 1) << later.dump();
}

std::string Hash(const std::string& token) {
    return platform::replay::DigestHex(platform::replay::Sha256(token));
}

std::string SqliteValue(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0) != nullptr)
        out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    else ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// A board from before names were told apart by their look: three players whose names look the
// same, each with an accepted run, and a secret handed out that nobody read.
TEST_F(Players, ABoardWithLookalikePlayersUpgradesToOneHolderWithEveryRunKept) {
    fizztest::TempDir dir;
    const std::string path = dir.File("old.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql =
            "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT);"
            "INSERT INTO schema_migrations VALUES (1, 0), (2, 0);";
        sql += server::Migrations().at(0).sqlite;
        sql += ";";
        sql += server::Migrations().at(1).sqlite;
        sql +=
            ";INSERT INTO tickets (id, seed, issued_ms, expires_ms, used) VALUES "
            "('t1', '1', 0, 1, 1), ('t2', '1', 0, 1, 1), ('t3', '1', 0, 1, 1);"
            "INSERT INTO players (name, token_hash, created_ms) VALUES "
            "('Ann ', '" +
            Hash(PlayerToken("Ann ")) +
            "', 20), "
            "('Ann', '" +
            Hash(PlayerToken("Ann")) +
            "', 10), "
            "('ANN', '" +
            Hash(PlayerToken("ANN")) +
            "', 30);"
            "INSERT INTO runs (id, ticket, game, name, replay, submitted_ms, status, mode, "
            "speed, score, play_ms, attempts, decided_ms, new_token) VALUES "
            "(7, 't1', 1, 'Ann ', 'r7', 0, 'accepted', 'plain', 3, 50, 4000, 1, 0, 'unread'),"
            "(8, 't2', 1, 'Ann', 'r8', 0, 'accepted', 'plain', 3, 40, 4000, 1, 0, NULL),"
            "(9, 't3', 1, 'ANN', 'r9', 0, 'accepted', 'plain', 3, 30, 4000, 1, 0, NULL);";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ServerProcess s({"--db=" + path, "--test-seed=1"});
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    ASSERT_EQ(entries.size(), 1u) << entries.dump() << s.Log();
    EXPECT_EQ(entries[0]["run"], 7) << "the best run of the look";
    for (int id : {7, 8, 9}) {
        EXPECT_EQ(Get(s, "/api/v1/runs/" + std::to_string(id)).body.value("status", ""), "accepted")
            << id;
        EXPECT_EQ(Get(s, "/api/v1/runs/" + std::to_string(id) + "/replay").text,
                  "r" + std::to_string(id));
    }
    // The first to hold the look keeps it; the later holders are kept aside, not lost.
    const std::vector<std::string> tickets = TicketsPlayed(s, 2);
    EXPECT_EQ(SubmitRun(s, tickets[0], "Ann ", Replay()).status, 403);
    const Answer first = SubmitRun(s, tickets[1], "ann", Replay(), PlayerToken("Ann"));
    EXPECT_EQ(first.status, 202) << first.text;
    EXPECT_EQ(SqliteValue(path, "SELECT COUNT(*) FROM players_folded"), "2");
    EXPECT_EQ(SqliteValue(path, "SELECT COUNT(*) FROM runs WHERE new_token IS NOT NULL"), "0");
    EXPECT_EQ(SqliteValue(path, "SELECT COUNT(*) FROM best"), "1") << "one best for the look";
    EXPECT_EQ(SqliteValue(path, "SELECT COUNT(*) FROM schema_migrations"),
              std::to_string(server::kSchemaVersion));
}

// A database address that does not open is logged, its password never: not from the address (as
// user:password@ or ?password=), not from --db-password-file.
TEST(ServerSecrets, AFailingDatabaseAddressIsLoggedWithoutItsPassword) {
    fizztest::TempDir dir;
    { std::ofstream(dir.File("pw")) << "filed-Secret-42\n"; }
    struct Case {
        std::vector<std::string> args;
        const char* secret;
    };
    // Port 1 on loopback: nothing listens there, so the first connection fails at once.
    const Case cases[] = {
        {{"--db=postgresql://fizz:hunter2-Secret@127.0.0.1:1/board"}, "hunter2-Secret"},
        {{"--db=postgresql://fizz@127.0.0.1:1/board?password=query-Secret&connect_timeout=5"},
         "query-Secret"},
        {{"--db=postgresql://fizz@127.0.0.1:1/board", "--db-password-file=" + dir.File("pw")},
         "filed-Secret-42"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--workers=0");
        const fizztest::RunResult r =
            fizztest::RunProgram(FIZZ_SERVER_BINARY, args, dir.Path(), {});
        EXPECT_EQ(r.exitCode, 69) << r.stderrText;
        EXPECT_NE(r.stderrText.find("127.0.0.1"), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stderrText.find(c.secret), std::string::npos) << r.stderrText;
    }
    const fizztest::RunResult missing = fizztest::RunProgram(
        FIZZ_SERVER_BINARY,
        {"--db=postgresql://fizz@127.0.0.1:1/board", "--db-password-file=" + dir.File("none")},
        dir.Path(), {});
    EXPECT_EQ(missing.exitCode, 64) << missing.stderrText;
    EXPECT_EQ(std::count(missing.stderrText.begin(), missing.stderrText.end(), '\n'), 1)
        << missing.stderrText;
}

}  // namespace
}  // namespace servertest
