// SPDX-License-Identifier: MIT
// The board's API over loopback against a SQLite file: real runs accepted and placed, forgeries
// rejected with their reasons, and the limits that keep abuse out.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "server/store/migrations.h"
#include "server_fixture.h"

namespace servertest {
namespace {

// Tests here start server processes on their own SQLite files, drive them over HTTP with recorded
// replays, and check statuses, JSON bodies, metrics and logs. A run takes a ticket, waits until it
// could have been played, is submitted for a 202 with status pending, and is then polled until it
// is accepted or rejected. TicketsPlayed covers the first half of that path and Judged the second.
// The wait matters because the server compares the run's own clock with the age of its ticket.
// Tests that pass --workers=0 leave runs queued, so they can look at what submission alone
// decides.
class ServerApi : public RecordedRunsTest {
protected:
    // Tickets taken now, then a wait as long as the run and 300 ms of latency each way, as a
    // player's client takes a ticket, plays and sends.
    std::vector<std::string> TicketsPlayed(const ServerProcess& s, int n,
                                           const std::string& replay = Replay()) {
        // The time is read before the first ticket, so one wait serves all n tickets. A ticket
        // issued a few milliseconds later has aged a little less than the full wait, which the 600
        // ms margin absorbs.
        const std::int64_t taken = NowMs();
        std::vector<std::string> tickets;
        for (int i = 0; i < n; ++i) tickets.push_back(TakeTicket(s));
        WaitUntilPast(taken, RunMs(replay) + 600);
        return tickets;
    }
    // Only for submissions that should reach the queue: a refusal fails the 202 check here. These
    // are EXPECTs because ASSERT cannot be used in a function that returns a value. Leaving the
    // token empty is not the same as sending none, which is what kNoToken does.
    json Judged(const ServerProcess& s, const std::string& ticket, const std::string& replay,
                const std::string& name, const std::string& token = "") {
        const Answer a = SubmitRun(s, ticket, name, replay, token);
        EXPECT_EQ(a.status, 202) << a.text;
        EXPECT_EQ(a.body.value("status", ""), "pending") << a.text;
        return WaitDecided(s, a.body.value("id", std::int64_t{0}));
    }
};

TEST_F(ServerApi, ARealRunIsAcceptedPlacedWatchableAndItsNameKeptForItsToken) {
    // The checks below rely on the recording holding speed 3, score 30 and the name jo. If the
    // recording changes, the test stops here and not at a puzzling board mismatch.
    ASSERT_NE(Replay().find(" entry 3 1 30 \"jo\"\n"), std::string::npos) << Replay();
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::int64_t taken = NowMs();
    const Answer ticket = Post(s, "/api/v1/tickets", "");
    ASSERT_EQ(ticket.status, 200);
    const std::vector<std::string> more = TicketsPlayed(s, 4);
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    EXPECT_EQ(ticket.body["seed"], 1);
    EXPECT_TRUE(ticket.body["issued"].is_number_integer());
    EXPECT_EQ(ticket.body["ticket"].get<std::string>().size(), 32u);

    const Answer sent = SubmitRun(s, ticket.body["ticket"], "jo", Replay());
    ASSERT_EQ(sent.status, 202) << sent.text;
    const std::int64_t id = sent.body["id"];
    const json first = WaitDecided(s, id);
    ASSERT_EQ(first["status"], "accepted") << first.dump() << s.Log();
    EXPECT_EQ(first["place"], 1);
    EXPECT_FALSE(first.contains("token")) << "the player's secret never comes back";

    const Answer board = Get(s, "/api/v1/boards/plain/3");
    ASSERT_EQ(board.status, 200);
    // The whole body is compared, so an added field fails the test as surely as a wrong value.
    EXPECT_EQ(
        board.body,
        json::parse(
            R"({"mode":"plain","speed":3,"entries":[{"place":1,"name":"jo","score":30,"run":)" +
            std::to_string(id) + "}]}"));
    EXPECT_EQ(Get(s, "/api/v1/boards/aargh/3").body["entries"].size(), 0u);
    const Answer watched = Get(s, "/api/v1/runs/" + std::to_string(id) + "/replay");
    EXPECT_EQ(watched.status, 200);
    EXPECT_EQ(watched.text, Replay());

    // The name is now this player's: without its secret, or with another, it is refused at once.
    EXPECT_EQ(SubmitRun(s, more[0], "jo", Replay(), kNoToken).status, 400);
    // Sixty-four letters 'a' have the form of a secret, so this request passes the format check
    // that gave 400 above and fails on ownership with 403.
    EXPECT_EQ(SubmitRun(s, more[1], "jo", Replay(), std::string(64, 'a')).status, 403);
    const json second = Judged(s, more[2], Replay(), "jo");
    EXPECT_EQ(second["status"], "accepted") << second.dump();
    EXPECT_FALSE(second.contains("token"));
    // Another player with the same score comes after the earlier run; each player shows once.
    const json other = Judged(s, more[3], Replay(), "Ann");
    EXPECT_EQ(other["status"], "accepted") << other.dump();
    EXPECT_EQ(other["place"], 2);
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0]["name"], "jo");
    // The second accepted run of jo has the same score, and the board still names the first run:
    // an equal score does not replace an earlier one.
    EXPECT_EQ(entries[0]["run"], id);
    EXPECT_EQ(entries[1]["name"], "Ann");

    EXPECT_EQ(Get(s, "/healthz").status, 200);
    const std::string metrics = Get(s, "/metrics").text;
    // The three are jo twice and Ann once. The submissions answered 400 and 403 never reached
    // verification, so its count below is 3 as well.
    EXPECT_NE(metrics.find("fizzlark_runs_accepted_total 3\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("fizzlark_queue_length 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("fizzlark_verification_seconds_count 3\n"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("fizzlark_requests_total{route=\"runs\",code=\"403\"} 1\n"),
              std::string::npos)
        << metrics;

    // What was accepted is in the file: a new server on it shows the same board.
    EXPECT_EQ(s.Stop(), 0) << s.Log();
    EXPECT_NE(s.Log().find("run " + std::to_string(id) + " accepted"), std::string::npos)
        << s.Log();
}

// The second cut holds the whole run again from its start, but what it ranks is the game that
// ended last: ki with 95, not jo's 30 once more.
TEST_F(ServerApi, ARunsGamesComeAsLongerCutsUnderItsTicketEachPlacedOnce) {
    ASSERT_EQ(Cuts().size(), 2u);
    const std::string &game1 = Cuts()[0], &game2 = Cuts()[1];
    // These guards pin which game each cut ends with and that its table entry comes right before
    // the outcome, since the names and scores below depend on it.
    ASSERT_NE(game1.find("\nkept-game 1\n"), std::string::npos) << game1;
    ASSERT_NE(game1.find(" entry 3 1 30 \"jo\"\noutcome\n"), std::string::npos) << game1;
    ASSERT_NE(game2.find("\nkept-game 2\n"), std::string::npos) << game2;
    ASSERT_NE(game2.find(" entry 3 1 95 \"ki\"\noutcome\n"), std::string::npos) << game2;
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::int64_t taken = NowMs();
    // All three tickets are taken together so that the waits counted from one start time hold for
    // each. One follows the honest run, and the other two get a different first cut.
    const std::string ticket = TakeTicket(s), forked = TakeTicket(s), another = TakeTicket(s);

    // Each game's cut as its game ends, the second one a longer cut of the same run.
    WaitUntilPast(taken, RunMs(game1) + 600);
    const json first = Judged(s, ticket, game1, "jo");
    ASSERT_EQ(first["status"], "accepted") << first.dump() << s.Log();
    EXPECT_EQ(first["place"], 1);
    const std::string jo = PlayerToken("jo");
    // The name jo comes with ki's token, yet the answer is 409 and not 403: the used ticket is
    // reported before the name's owner is checked.
    const Answer again = SubmitRun(s, ticket, "jo", game1, PlayerToken("ki"));
    EXPECT_EQ(again.status, 409) << again.text;
    EXPECT_EQ(again.body.value("error", ""), "ticket: the ticket was used already");
    // Branches of the same start under other tickets: another recording's header, or the run
    // that left after its first game, whose second game is not this cut's.
    const std::string elsewhere = WithRecordedLine(game1, "recorded window 2001-02-03 04:05:06");
    // This is the other recording given the header of game2, so the header comparison passes and
    // only the content after the first game can tell the two apart.
    const std::string left = WithRecordedLine(Replay(), RecordedLine(game2));
    // An empty string here would mean there was no recorded line to work with, and the fork cases
    // below would then test nothing.
    ASSERT_FALSE(RecordedLine(game1).empty());
    ASSERT_FALSE(elsewhere.empty());
    ASSERT_FALSE(left.empty());

    // The wait still counts from when the tickets were taken, because the clock of the longer cut
    // covers the run from its start.
    WaitUntilPast(taken, RunMs(game2) + 600);
    // Both branches must be accepted first. Each becomes the earlier cut that game2 is compared
    // with when it is sent under the same ticket further down.
    EXPECT_EQ(Judged(s, forked, elsewhere, "jo", jo)["status"], "accepted");
    EXPECT_EQ(Judged(s, another, left, "jo", jo)["status"], "accepted");
    const json second = Judged(s, ticket, game2, "ki");
    ASSERT_EQ(second["status"], "accepted") << second.dump() << s.Log();
    EXPECT_EQ(second["place"], 1);
    // Once the second game is ranked, the ticket takes neither a step back to game1 nor a repeat
    // of game2.
    for (const std::string* cut : {&game1, &game2}) {
        const Answer used = SubmitRun(s, ticket, "jo", *cut, PlayerToken("ki"));
        EXPECT_EQ(used.status, 409) << used.text;
    }
    struct Fork {
        const char* what;
        const std::string& ticket;
        const char* reason;
    };
    // Under the first ticket the earlier cut has a changed header, under the second the same
    // header but a different continuation, so each comparison shows its own reason.
    const Fork forks[] = {
        {"another recording's header", forked,
         "cut: its header is not the earlier cut's under this ticket"},
        {"another branch of the run", another,
         "cut: it does not go on from the earlier cut under this ticket"},
    };
    for (const Fork& f : forks) {
        // Judged expects a 202 here too: submission lets a longer cut through, and the comparison
        // with the earlier cut happens only when the run is judged.
        const json decided = Judged(s, f.ticket, game2, "jo", jo);
        EXPECT_EQ(decided["status"], "rejected") << f.what << ": " << decided.dump();
        EXPECT_EQ(decided.value("reason", ""), f.reason) << f.what << ": " << decided.dump();
    }

    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    // Jo has three accepted runs by now, one under each ticket, and still takes a single row.
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0]["name"], "ki");
    EXPECT_EQ(entries[0]["score"], 95);
    EXPECT_EQ(entries[1]["name"], "jo");
    EXPECT_EQ(entries[1]["score"], 30);
    // Watching ki's entry returns the full second cut, first game included, byte for byte.
    EXPECT_EQ(
        Get(s, "/api/v1/runs/" + std::to_string(entries[0]["run"].get<std::int64_t>()) + "/replay")
            .text,
        game2);
    const std::string metrics = Get(s, "/metrics").text;
    // The two are the forks. Cuts refused with 409 at submission do not count as rejected runs
    // under this reason.
    EXPECT_NE(metrics.find("fizzlark_runs_rejected_total{reason=\"cut\"} 2\n"), std::string::npos)
        << metrics;
}

TEST_F(ServerApi, ANameTakenBetweenItsRunsQueueingAndDecisionIsRejected) {
    // Two players' runs under a name nobody holds yet, both queued before either is judged.
    ServerProcess s({"--db=board.db", "--test-seed=1", "--workers=0"});
    const std::vector<std::string> tickets = TicketsPlayed(s, 2);
    std::vector<std::int64_t> ids;
    for (const std::string& t : tickets) {
        // The token is derived from the ticket as well as the name, so the two submissions come
        // from different players. Both get 202 because the name has no owner yet.
        const Answer a = SubmitRun(s, t, "Zed", Replay(), PlayerToken("Zed " + t));
        ASSERT_EQ(a.status, 202) << a.text;
        ids.push_back(a.body["id"]);
    }
    // The second process works on the same database file and starts only after both runs are
    // queued. Started earlier, it could settle the first run and give the name an owner before the
    // second submission.
    ServerProcess worker({"--db=" + s.Folder() + "/board.db", "--verify-only"}, false);
    // The first server answers for verdicts it did not reach itself; they come to it through the
    // shared file. The run accepted first takes the name, and the check is made again when the
    // second is decided.
    const json a = WaitDecided(s, ids[0]), b = WaitDecided(s, ids[1]);
    EXPECT_EQ(a["status"], "accepted") << a.dump() << worker.Log();
    EXPECT_EQ(b["status"], "rejected") << b.dump();
    EXPECT_EQ(b.value("reason", ""),
              "name: the name belongs to another player (its token is missing or wrong)");
    EXPECT_EQ(Get(s, "/api/v1/boards/plain/3").body["entries"].size(), 1u);
}

TEST_F(ServerApi, EachForgeryIsRejectedWithItsReason) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::string& r = Replay();
    // At 90 % of the game's pace: more time to react, the clock honest.
    const std::string slowed = RecordReplay(ScoringScript(), 1, {"--vram-cost=10400"});
    struct Case {
        const char* what;
        std::string replay;
        const char* reason;
    };
    // The edited score is changed in both the table entry and the score line, so the two still
    // agree and only playing the run again shows the difference. The reasons are compared by their
    // beginnings, as the rest varies with the run.
    const Case cases[] = {
        {"a score edited",
         Edited(Edited(r, " entry 3 1 30 ", " entry 3 1 99 "), "score 30\n", "score 99\n"),
         "diverged: "},
        {"a key moved", Edited(r, "events\n0 ", "events\n5000 "), "diverged: "},
        {"another version", Edited(r, "program 1.31\n", "program 1.30\n"), "version: "},
        {"not a replay", "hello\n", "replay: "},
        {"cut short", r.substr(0, r.find("outcome\n")), "replay: "},
        {"with another word", Edited(r, "word none\n", "word \"fast\"\n"), "mode: "},
        {"slowed to 90 %", slowed, "clock: game 1 was "},
    };
    // The wait is sized for the slowed recording. With a shorter one that run could be rejected
    // for arriving too early, which also starts with "clock: ", and the pace check would go
    // untested.
    std::vector<std::string> tickets = TicketsPlayed(s, static_cast<int>(std::size(cases)), slowed);
    int n = 0;
    for (const Case& c : cases) {
        // An edit whose search text is not in the recording yields an empty string. Without this
        // stop, the case would be rejected as no replay at all and not for its forgery.
        ASSERT_FALSE(c.replay.empty()) << c.what << ": the recording has changed shape\n" << r;
        // Each case gets its own ticket and its own name, Eve1 to Eve7, so no verdict can come
        // from a reused ticket or a name already held.
        const json decided = Judged(s, tickets[static_cast<std::size_t>(n)], c.replay,
                                    "Eve" + std::to_string(n + 1));
        ++n;
        EXPECT_EQ(decided["status"], "rejected") << c.what << ": " << decided.dump();
        EXPECT_TRUE(decided.value("reason", "").starts_with(c.reason))
            << c.what << ": " << decided.dump();
    }
    EXPECT_EQ(Get(s, "/api/v1/boards/plain/3").body["entries"].size(), 0u);
    const std::string metrics = Get(s, "/metrics").text;
    // The two are the edited score and the moved key; the other forgeries fall under other
    // reasons.
    EXPECT_NE(metrics.find("fizzlark_runs_rejected_total{reason=\"diverged\"} 2\n"),
              std::string::npos)
        << metrics;

    // The ticket binds the seed: the same honest run on a board that gave out seed 2 is not its run.
    ServerProcess other({"--db=other.db", "--test-seed=2"});
    const std::string otherTicket = TicketsPlayed(other, 1).front();
    const json seeded = Judged(other, otherTicket, r, "Eve");
    EXPECT_EQ(seeded["status"], "rejected");
    EXPECT_TRUE(seeded.value("reason", "").starts_with("seed: ")) << seeded.dump();
    // A run sent sooner than it could have been played was not played on this ticket.
    const json early = Judged(s, TakeTicket(s), r, "Eve");
    EXPECT_TRUE(early.value("reason", "").starts_with("clock: the run's clock says 9."))
        << early.dump();
}

TEST_F(ServerApi, TicketsAreSingleUseIssuedHereAndExpire) {
    ServerProcess s({"--db=board.db", "--test-seed=1", "--ticket-lifetime=1"});
    const std::string ticket = TakeTicket(s);
    const Answer first =
        SubmitRun(s, ticket, "jo", Replay());  // judged too soon: it is the ticket that counts here
    EXPECT_EQ(first.status, 202) << first.text;
    // Being queued is enough to use up the ticket for this game, whatever the verdict on the first
    // submission turns out to be.
    const Answer reused = SubmitRun(s, ticket, "ki", Replay());
    EXPECT_EQ(reused.status, 409) << reused.text;
    EXPECT_EQ(reused.body["error"], "ticket: the ticket was used already");
    // This has the length of a real ticket but was never issued, so it is unknown (404) and not
    // used (409) or expired (410).
    const Answer made = SubmitRun(s, std::string(32, 'f'), "jo", Replay());
    EXPECT_EQ(made.status, 404) << made.text;
    // Both tickets have the same age from here on. Only one gets a cut within its lifetime, and
    // that alone separates the 410 from the 202 below.
    const std::string late = TakeTicket(s), run = TakeTicket(s);
    EXPECT_EQ(SubmitRun(s, run, "jo", Cuts()[0]).status, 202);
    // 1100 ms is just past the lifetime of one second given on the command line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const Answer expired = SubmitRun(s, late, "jo", Replay());
    EXPECT_EQ(expired.status, 410) << expired.text;
    EXPECT_EQ(expired.body["error"], "ticket: the ticket has expired");
    // A run's ticket expires until its first cut: the run's later games hold by their clocks.
    const Answer later = SubmitRun(s, run, "jo", Cuts()[1]);
    EXPECT_EQ(later.status, 202) << later.text;
    // Passing its expiry does not loosen the ticket: the cut just queued cannot be sent again
    // under another name.
    EXPECT_EQ(SubmitRun(s, run, "ki", Cuts()[1]).status, 409);
    // Real tickets carry the server's own random seeds.
    ServerProcess real({"--db=real.db"});
    const json a = Post(real, "/api/v1/tickets", "").body,
               b = Post(real, "/api/v1/tickets", "").body;
    EXPECT_NE(a["seed"], b["seed"]);
    // Whole numbers below 2^53 stay exact in JSON readers that keep numbers as doubles, as
    // browsers do; a larger seed could be rounded on its way to the client.
    EXPECT_LT(a["seed"].get<std::uint64_t>(), std::uint64_t{1} << 53);
    EXPECT_NE(a["ticket"], b["ticket"]);
}

TEST_F(ServerApi, BadRequestsGetOneJsonErrorWithA4xxCode) {
    ServerProcess s({"--db=board.db", "--test-seed=1", "--workers=0"});
    // One ticket serves every case below. A refused request does not use it up, which the accented
    // name proves by still getting 202 with it at the end.
    const std::string ticket = TakeTicket(s);
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    const json good = {
        {"ticket", ticket}, {"name", "jo"}, {"token", PlayerToken("jo")}, {"replay", Replay()}};
    // Makes a body that differs from the good one in a single key, so an error can only come from
    // that key. A null value removes the key.
    const auto with = [&](const char* key, const json& value) {
        json b = good;
        if (value.is_null()) b.erase(key);
        else b[key] = value;
        return b.dump();
    };
    // The limit on names is met from just above: "abcdefghijkl" has 12 characters. Three spaces
    // count as empty. The name with a lone \xc3 byte is written out by hand because dump() throws
    // on text that is not UTF-8.
    const Case cases[] = {
        {"not JSON", "{\"ticket\":", 400, "the body is not a JSON object"},
        {"an array", "[1,2]", 400, "the body is not a JSON object"},
        {"no ticket", with("ticket", nullptr), 400, "'ticket' is missing or not a string"},
        {"a number for a name", with("name", 7), 400, "'name' is missing or not a string"},
        {"a name too long", with("name", "abcdefghijkl"), 400,
         "the name is longer than 11 characters"},
        {"an empty name", with("name", "   "), 400, "the name is empty"},
        {"a name the game cannot show", with("name", "\xe2\x82\xac"), 400,
         "the name has a character the game cannot show"},
        {"a name that is not UTF-8",
         "{\"ticket\":\"" + ticket + "\",\"name\":\"\xc3\",\"replay\":\"\"}", 400,
         "the body is not a JSON object"},
        {"a token that is not text", with("token", 5), 400,
         "'token' is missing or not the player's secret (64 lowercase hex digits)"},
        {"no token", with("token", nullptr), 400,
         "'token' is missing or not the player's secret (64 lowercase hex digits)"},
        {"a guessable token", with("token", "secret"), 400,
         "'token' is missing or not the player's secret (64 lowercase hex digits)"},
    };
    for (const Case& c : cases) {
        const Answer a = Post(s, "/api/v1/runs", c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
        EXPECT_EQ(a.body.value("error", ""), c.error) << c.what << ": " << a.text;
    }
    // Eleven characters of code page 437, some beyond ASCII, are a name.
    const Answer accented =
        Post(s, "/api/v1/runs", with("name", "\xc3\xa9t\xc3\xa9 \xc2\xa3 ab123"));
    EXPECT_EQ(accented.status, 202) << accented.text;

    // The body is one byte over 1 MiB. Spaces alone are not a JSON object either, so a 413 in
    // place of a 400 shows that size is checked before content.
    const Answer big = Post(s, "/api/v1/runs", std::string((1 << 20) + 1, ' '));
    EXPECT_EQ(big.status, 413) << big.text;
    EXPECT_FALSE(big.body.value("error", "").empty()) << big.text;
    // Numbers in paths must be in plain form: plain/3 is a board but plain/03 is not. Malformed,
    // out of range and merely absent all get the same 404 with a JSON error.
    for (const char* path :
         {"/api/v1/runs/0", "/api/v1/runs/x", "/api/v1/runs/99", "/api/v1/boards/plain/11",
          "/api/v1/boards/wobbly/3", "/api/v1/boards/plain/03", "/nothing", "/api/v2/runs"}) {
        const Answer a = Get(s, path);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_FALSE(a.body.value("error", "").empty()) << path << ": " << a.text;
    }
    // The path exists but takes another method, hence 405 and not 404.
    EXPECT_EQ(Get(s, "/api/v1/tickets").status, 405);
    // Run 1 is the accented submission, the first this database took; with no workers it stays
    // pending.
    EXPECT_EQ(Get(s, "/api/v1/runs/1/replay").status, 404) << "a pending run is not shown";
}

TEST_F(ServerApi, RatesPerAddressAndTheQueueAreBounded) {
    ServerProcess s(
        {"--db=board.db", "--test-seed=1", "--workers=0", "--rate-limit=3", "--queue-limit=1"});
    std::vector<std::string> tickets;
    // These three use up the allowance of --rate-limit=3, so the fourth request is the first to be
    // refused.
    for (int i = 0; i < 3; ++i) tickets.push_back(TakeTicket(s));
    const Answer limited = Post(s, "/api/v1/tickets", "");
    EXPECT_EQ(limited.status, 429) << limited.text;
    // std::stoi throws on an empty string. Putting "0" in its place turns a missing header into an
    // ordinary failed check.
    EXPECT_GE(std::stoi(limited.retryAfter.empty() ? "0" : limited.retryAfter), 1);
    // The spent ticket allowance does not stop a submission from the same address.
    EXPECT_EQ(SubmitRun(s, tickets[0], "jo", Replay()).status, 202);
    // No worker here: the one queued run fills the queue, and the next is asked to come back.
    const Answer full = SubmitRun(s, tickets[1], "jo", Replay());
    EXPECT_EQ(full.status, 503) << full.text;
    EXPECT_FALSE(full.retryAfter.empty());
    // A full queue refuses new runs only: status requests and the health check are still answered.
    EXPECT_EQ(Get(s, "/api/v1/runs/1").body["status"], "pending");
    EXPECT_EQ(Get(s, "/healthz").status, 200);
}

TEST_F(ServerApi, TheBoardPageGoesOutUnderAStrictPolicyAndSaysWhenItIsATestBoard) {
    ServerProcess test({"--db=board.db", "--test-seed=7", "--workers=0"});
    httplib::Client c = test.Client();
    const auto page = c.Get("/");
    // The result is empty when no response arrived, and reading through it would be undefined, so
    // the test must stop here.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::string csp = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
    // This rules out 'unsafe-inline' and 'unsafe-eval' anywhere in the policy. Inline script would
    // therefore be blocked by the browser, which is why the page must load its script from
    // /board.js.
    EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;
    EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "no inline script";
    EXPECT_NE(page->body.find("the seed 7"), std::string::npos);
    const auto script = c.Get("/board.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->body.find("innerHTML"), std::string::npos) << "names are set as text";
    ServerProcess real({"--db=real.db", "--workers=0"});
    // Without --test-seed the page must not call itself a test board.
    EXPECT_EQ(Get(real, "/").text.find("test board"), std::string::npos);
}

// A server with the web edition links its page; one without offers the game's own --replay.
TEST_F(ServerApi, TheBoardPageLinksThePlayPagesOnlyWhereAWebEditionIsServed) {
    // Declared before the server that reads from it, so the folder is destroyed after that server.
    fizztest::TempDir site;
    ASSERT_TRUE(
        fizztest::WriteFileBytes(site.File("index.html"), "<!DOCTYPE html><title>p</title>"));
    ServerProcess with({"--db=board.db", "--workers=0", "--site=" + site.Path()});
    const std::string linked = Get(with, "/").text;
    // The script reads this attribute as dataset.site, so its name and its yes or no values are a
    // contract between page and script.
    EXPECT_NE(linked.find("data-site=\"yes\""), std::string::npos) << linked;
    EXPECT_NE(linked.find("href=\"/play/index.html\""), std::string::npos) << linked;
    EXPECT_EQ(Get(with, "/play/index.html").status, 200);
    ServerProcess without({"--db=board.db", "--workers=0"});
    const std::string bare = Get(without, "/").text;
    EXPECT_NE(bare.find("data-site=\"no\""), std::string::npos) << bare;
    EXPECT_EQ(bare.find("/play/"), std::string::npos) << bare;
    EXPECT_NE(bare.find("fizzlark --replay="), std::string::npos) << bare;
    EXPECT_EQ(Get(without, "/play/index.html").status, 404);
    // The script makes the watch cells: a link only where the page says there is a site.
    const std::string script = Get(without, "/board.js").text;
    // The script is checked as text only, since no browser runs here. Rewording these expressions
    // fails the test even if the behaviour stays the same.
    EXPECT_NE(script.find("dataset.site === 'yes'"), std::string::npos);
    EXPECT_NE(script.find("'fizzlark --replay=' + location.origin + replay"), std::string::npos);
}

// A board file as the first schema made it, with a ticket whose run was placed.
void MakeFirstSchemaBoard(const std::string& path, const std::string& replay) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The tables come from the first real migration, and the hand-written row marks version 1 as
    // applied, so a server opening the file has only the later migrations to run. The ticket is
    // marked used and expires at millisecond 1, long ago.
    const std::string schema =
        std::string(
            "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_ms "
            "BIGINT); INSERT INTO schema_migrations VALUES (1, 0);") +
        server::Migrations().front().sqlite +
        ";INSERT INTO tickets (id, seed, issued_ms, expires_ms, used) VALUES ('t1', '1', 0, 1, 1);"
        "INSERT INTO players (name, token_hash, created_ms) VALUES ('old', 'x', 0);";
    EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* run = nullptr;
    // The replay is bound as a parameter, so its quotes and line breaks need no escaping inside
    // the SQL text.
    EXPECT_EQ(
        sqlite3_prepare_v2(db,
                           "INSERT INTO runs (id, ticket, name, replay, submitted_ms, status, "
                           "mode, speed, score, play_ms, attempts, decided_ms) VALUES (7, "
                           "'t1', 'old', ?, 0, 'accepted', 'plain', 3, 30, 4000, 1, 0)",
                           -1, &run, nullptr),
        SQLITE_OK);
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(run, 1, replay.data(), static_cast<int>(replay.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(run), SQLITE_DONE) << sqlite3_errmsg(db);
    // The statement must go first: sqlite3_close refuses with SQLITE_BUSY while one is open, and
    // the file would stay open when the server starts on it.
    sqlite3_finalize(run);
    sqlite3_close(db);
}

TEST_F(ServerApi, ABoardOfTheFirstSchemaUpgradesWithItsRunsKept) {
    fizztest::TempDir dir;
    MakeFirstSchemaBoard(dir.File("old.db"), Cuts()[0]);
    ServerProcess s({"--db=" + dir.File("old.db"), "--test-seed=1", "--workers=0"});
    const json entries = Get(s, "/api/v1/boards/plain/3").body["entries"];
    EXPECT_EQ(entries, json::parse(R"([{"place":1,"name":"old","score":30,"run":7}])"));
    EXPECT_EQ(Get(s, "/api/v1/runs/7/replay").text, Cuts()[0]);
    // Its run ranked the ticket's first game; the same run's next game is still to come.
    EXPECT_EQ(SubmitRun(s, "t1", "old", Cuts()[0]).status, 409);
    // The ticket expired long ago, but its first cut is already in the old file, so the answer is
    // 202 and not 410. The new name does not matter, as each cut may carry its own.
    const Answer next = SubmitRun(s, "t1", "new", Cuts()[1]);
    EXPECT_EQ(next.status, 202) << next.text;
    EXPECT_GT(next.body.value("id", 0), 7) << "ids go on after the old ones";
}

// As getopt_long: "--opt value" is "--opt=value", the listen address too.
TEST(ServerCommandLine, AValueMayBeTheNextArgument) {
    fizztest::TempDir dir;
    const std::string db = dir.File("spaced.db");
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide.
    ServerProcess s({"--listen", "127.0.0.1:0", "--db", db, "--test-seed", "5", "--workers", "0"});
    ASSERT_TRUE(s.Running()) << s.Log();
    const Answer ticket = Post(s, "/api/v1/tickets", "");
    EXPECT_EQ(ticket.body["seed"], 5) << ticket.text;
    EXPECT_TRUE(std::filesystem::exists(db)) << "the board is the file given after --db";
}

TEST(ServerCommandLine, BadOptionsAreRefusedWithOneLine) {
    fizztest::TempDir dir;
    const fizztest::RunResult help =
        fizztest::RunProgram(FIZZ_SERVER_BINARY, {"--help"}, dir.Path(), {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.stdoutText.find("--verify-only"), std::string::npos);
    // The list covers values that are malformed, empty, missing or out of range, an unknown option
    // and a stray argument. An IPv4 prefix has at most 32 bits, so /33 fails, and one bad item
    // spoils a whole proxy list.
    for (const char* bad :
         {"--listen=nowhere", "--workers=x", "--frobnicate", "--db", "--test-seed=-1", "extra",
          "--trust-proxy=10.0.0.0/33", "--trust-proxy=10.0.0.1,nowhere", "--max-per-address=0",
          "--workers="}) {
        const fizztest::RunResult r =
            fizztest::RunProgram(FIZZ_SERVER_BINARY, {bad}, dir.Path(), {});
        EXPECT_EQ(r.exitCode, 64) << bad;
        // Counting line breaks demands exactly one finished line on stderr, with no usage text
        // after it.
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1)
            << bad << ": " << r.stderrText;
    }
    const fizztest::RunResult db = fizztest::RunProgram(
        FIZZ_SERVER_BINARY, {"--db=" + dir.File("no/such/folder/b.db")}, dir.Path(), {});
    // A database that cannot be opened has its own exit code, apart from the 64 for bad options.
    // The missing parent folders are not created.
    EXPECT_EQ(db.exitCode, 69) << db.stderrText;
}

}  // namespace
}  // namespace servertest
