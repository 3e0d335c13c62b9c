// SPDX-License-Identifier: MIT
// A ranked run's clock against the board's: recorded in a window on the game's own machine,
// started as its ticket came and sent as it ended, 300 ms of latency each way allowed, and the
// window's holds counted as the waits they were.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace servertest {
namespace {

class RunClock : public RecordedRunsTest {
protected:
    json Judged(const ServerProcess& s, const std::string& ticket, const std::string& replay,
                const std::string& name) {
        const Answer a = SubmitRun(s, ticket, name, replay);
        EXPECT_EQ(a.status, 202) << a.text;
        return WaitDecided(s, a.body.value("id", std::int64_t{0}));
    }
    // The replay with a hold of `wallUs` at `read`, at `timeUs` on the run's clock.
    static std::string HeldAt(const std::string& replay, std::uint64_t read, std::uint64_t timeUs,
                              std::uint64_t wallUs) {
        const std::string hold = std::to_string(read) + " @" + std::to_string(timeUs) + " hold " +
                                 std::to_string(wallUs) + "\n";
        std::size_t at = replay.find("\nevents\n") + 8;
        while (replay.compare(at, 8, "outcome\n") != 0) {
            const std::size_t time = replay.find(" @", at);
            if (std::stoull(replay.substr(time + 2)) > timeUs) break;
            at = replay.find('\n', at) + 1;
        }
        return replay.substr(0, at) + hold + replay.substr(at);
    }
    // The events, as read, time and what (its continuation lines left out).
    struct EventLine {
        std::uint64_t read, timeUs;
        std::string what;
    };
    static std::vector<EventLine> Events(const std::string& replay) {
        std::vector<EventLine> out;
        std::size_t at = replay.find("\nevents\n") + 8;
        while (replay.compare(at, 8, "outcome\n") != 0) {
            const std::size_t time = replay.find(" @", at), what = replay.find(' ', time + 2);
            const std::size_t end = replay.find('\n', at);
            if (replay[at] != ' ')
                out.push_back({std::stoull(replay.substr(at)), std::stoull(replay.substr(time + 2)),
                               replay.substr(what + 1, end - what - 1)});
            at = end + 1;
        }
        return out;
    }
    // The replay held at the name entry, as its first key came: the game only read keys there.
    static std::string HeldAtTheName(const std::string& replay, std::uint64_t wallUs) {
        const std::vector<EventLine> events = Events(replay);
        for (std::size_t i = 0; i + 1 < events.size(); ++i)
            if (events[i].what.starts_with("game-over "))
                return HeldAt(replay, events[i + 1].read, events[i + 1].timeUs, wallUs);
        return "";
    }
};

TEST_F(RunClock, ARankedRunIsAWindowsOnTheGamesOwnMachine) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::string headless =
        WithRecordedLine(Replay(), "recorded headless " + RecordedLine(Replay()).substr(16));
    const std::string roomy = Edited(Replay(), "\nfree-memory 600000\n", "\nfree-memory 4194304\n");
    ASSERT_TRUE(RecordedLine(Replay()).starts_with("recorded window ")) << RecordedLine(Replay());
    ASSERT_TRUE(headless.find("\nrecorded headless ") != std::string::npos);
    ASSERT_FALSE(roomy.empty()) << "the recording's free memory is not the default";
    struct Case {
        const char* what;
        std::string replay;
        const char* reason;
    };
    const Case cases[] = {
        {"recorded headless", headless,
         "clock: a ranked run is recorded in a window, this one headless"},
        {"more free memory", roomy,
         "memory: a ranked run has the default free memory, 600000 bytes"},
    };
    const std::int64_t taken = NowMs();
    std::vector<std::string> tickets;
    for (std::size_t i = 0; i < std::size(cases) + 1; ++i) tickets.push_back(TakeTicket(s));
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const json decided = Judged(s, tickets[i], cases[i].replay, "Eve" + std::to_string(i));
        EXPECT_EQ(decided.value("reason", ""), cases[i].reason) << cases[i].what << decided.dump();
    }
    EXPECT_EQ(Judged(s, tickets.back(), Replay(), "jo")["status"], "accepted");
}

// The client asks for its ticket just before the run and sends each cut as its game ends: 300 ms
// each way is well inside the allowance; a cut that comes later than the allowance was not sent
// as its game ended (it may have been searched for offline).
TEST_F(RunClock, ACutSentAsItsGameEndedPassesAndOneSentLaterThanTheAllowanceIsRejected) {
    // An allowance of 5 s for the start and 1 s for the end, to keep the test short.
    ServerProcess s({"--db=board.db", "--test-seed=1", "--late-limit=1"});
    const std::int64_t taken = NowMs();
    const std::string honest = TakeTicket(s), late = TakeTicket(s);
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    const json on = Judged(s, honest, Replay(), "jo");
    EXPECT_EQ(on["status"], "accepted") << on.dump() << s.Log();
    WaitUntilPast(taken, RunMs(Replay()) + 6500);
    const json after = Judged(s, late, Replay(), "jo");
    EXPECT_EQ(after["status"], "rejected") << after.dump();
    EXPECT_TRUE(after.value("reason", "").starts_with("clock: sent ")) << after.dump();
    EXPECT_NE(after.value("reason", "").find("more than 6.0 s later"), std::string::npos)
        << after.dump();
}

// The window held the game (it lost focus, the page was hidden) for wall time its clock does not
// count: the board counts it as a wait outside play.
TEST_F(RunClock, AHoldOutsidePlayCountsAsAWait) {
    ServerProcess s({"--db=board.db", "--test-seed=1", "--late-limit=1"});
    const std::string held = HeldAtTheName(Replay(), 8000000);
    ASSERT_NE(held.find(" hold 8000000\n"), std::string::npos) << held;
    const std::int64_t taken = NowMs();
    const std::string soon = TakeTicket(s), after = TakeTicket(s), plain = TakeTicket(s);
    // Sent as the run's own clock ends: its 8 s hold did not fit in the time since its ticket.
    WaitUntilPast(taken, RunMs(Replay()) + 600);
    const json early = Judged(s, soon, held, "jo");
    EXPECT_EQ(early["status"], "rejected") << early.dump();
    EXPECT_NE(early.value("reason", "").find(" with its holds, more than "), std::string::npos)
        << early.dump();
    // Sent once the hold has passed too: on time. Without the hold the same wait is too late.
    WaitUntilPast(taken, RunMs(Replay()) + 8600);
    const json onTime = Judged(s, after, held, "jo");
    EXPECT_EQ(onTime["status"], "accepted") << onTime.dump() << s.Log();
    const json noHold = Judged(s, plain, Replay(), "jo");
    EXPECT_EQ(noHold["status"], "rejected") << noHold.dump();
}

// A window holds a ranked run only where the game just reads keys: a hold in play (the player
// stopped the game to think) is refused, one at the name entry or the prompt after it is not.
TEST_F(RunClock, AHoldInPlayIsRejectedAndOneWhereTheGameOnlyReadsKeysIsNot) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    // The game (Up held from the start) dies, takes the name "jo", shows its top ten and asks
    // whether to play again, which N answers: its key's press, then its release and the exit.
    const std::vector<EventLine> events = Events(Replay());
    ASSERT_GE(events.size(), 4u);
    const EventLine& over = events[1];
    const EventLine& again = events[events.size() - 3];
    ASSERT_TRUE(over.what.starts_with("game-over ")) << over.what;
    ASSERT_TRUE(events.back().what.starts_with("exit ")) << events.back().what;
    struct Case {
        const char* what;
        std::string replay;
        const char* reason;  // empty: accepted
    };
    const Case cases[] = {
        {"in play", HeldAt(Replay(), over.read / 2, over.timeUs / 2, 100000),
         "held: the game was held during play, 2.3 s into the run: a ranked game goes on until "
         "it ends, only the start screen, the name and the prompts may wait"},
        {"at the name", HeldAtTheName(Replay(), 100000), ""},
        {"at the prompt", HeldAt(Replay(), again.read, again.timeUs, 100000), ""},
    };
    const std::int64_t taken = NowMs();
    std::vector<std::string> tickets;
    for (std::size_t i = 0; i < std::size(cases); ++i) tickets.push_back(TakeTicket(s));
    WaitUntilPast(taken, RunMs(Replay()) + 700);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_NE(cases[i].replay.find(" hold 100000\n"), std::string::npos) << cases[i].what;
        const json decided = Judged(s, tickets[i], cases[i].replay, "jo");
        EXPECT_EQ(decided.value("reason", ""), cases[i].reason) << cases[i].what << decided.dump();
        EXPECT_EQ(decided["status"], std::string(*cases[i].reason ? "rejected" : "accepted"))
            << cases[i].what << decided.dump() << s.Log();
    }
}

// The run's clock made to run faster than the game can outside play: the prompt between the two
// games said to be 1.5 s shorter (each game's time in play as it was).
std::string PromptCut(const std::string& replay, std::uint64_t fromUs, std::uint64_t byUs) {
    std::string out;
    bool events = false;
    std::size_t at = 0;
    while (at < replay.size()) {
        const std::size_t end = replay.find('\n', at) + 1;
        std::string line = replay.substr(at, end - at);
        at = end;
        if (line == "events\n") events = true;
        if (line == "outcome\n") events = false;
        const std::size_t time = line.find(" @");
        if (events && time != std::string::npos && line[0] != ' ') {
            const std::size_t stop = line.find(' ', time + 2);
            const std::uint64_t us = std::stoull(line.substr(time + 2, stop - time - 2));
            if (us >= fromUs) line.replace(time + 2, stop - time - 2, std::to_string(us - byUs));
        }
        out += line;
    }
    return out;
}

TEST_F(RunClock, WaitsOutsidePlayAreAtLeastWhatTheGamesPaceMakesThem) {
    ServerProcess s({"--db=board.db", "--test-seed=1"});
    const std::string& honest = Cuts()[1];
    const std::string hurried = PromptCut(honest, 8600000, 1500000);
    ASSERT_NE(hurried, honest);
    const std::int64_t taken = NowMs();
    const std::string one = TakeTicket(s), two = TakeTicket(s);
    WaitUntilPast(taken, RunMs(honest) + 600);
    const json fast = Judged(s, one, hurried, "ki");
    EXPECT_EQ(fast["status"], "rejected") << fast.dump();
    EXPECT_TRUE(fast.value("reason", "").starts_with("clock: game 2 ended at ")) << fast.dump();
    EXPECT_EQ(Judged(s, two, honest, "ki")["status"], "accepted") << s.Log();
}

}  // namespace
}  // namespace servertest
