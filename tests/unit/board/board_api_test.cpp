// SPDX-License-Identifier: MIT
// board_api_test.cpp: the server's answers read strictly, the run's request as the server expects it, the lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/board/board_api.h"
#include "platform/board/board_lines.h"

namespace platform::board {
namespace {

TEST(BoardApi, AddressesAreHttpOrHttpsAndJoinWithoutDoubleSlashes) {
    struct Case {
        const char* url;
        const char* base;  // nullptr: refused
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
             {"https://board.example/", "https://board.example"},
             {"HTTP://board.example//", "HTTP://board.example"},
             {"ftp://board.example", nullptr},
             {"file:///etc/passwd", nullptr},
             {"http://", nullptr},
             {"http:///x", nullptr},
             {"board.example", nullptr},
             {"http://a b", nullptr},
             {"http://board.example/\n", nullptr},
         }) {
        const std::optional<std::string> base = BoardBase(c.url);
        if (c.base == nullptr) EXPECT_FALSE(base) << c.url;
        else EXPECT_EQ(base.value_or("(refused)"), c.base) << c.url;
    }
    // RunUrl puts its path, which begins with a slash, straight after the base, so a base that
    // kept its own slash would give two.
    EXPECT_EQ(RunUrl("http://h", "r7"), "http://h/api/v1/runs/r7");
}

// An id may be a string or a whole number, and a number is kept as its decimal text, 12 as "12".
// The seed must be an unsigned JSON integer. The extra "issued" field does no harm, whether it is
// a string or a number.
TEST(BoardApi, TicketsAreReadStrictly) {
    struct Case {
        const char* body;
        const char* id;  // nullptr: refused
        std::uint64_t seed;
    };
    // The second row's seed is 2^64 - 1: reading it through a signed integer or a double would
    // change it.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"ticket":"abc","seed":7,"issued":"2026-12-25T09:00:00Z"})", "abc", 7},
             {R"({"ticket":12,"seed":18446744073709551615,"issued":1})", "12",
              18446744073709551615u},
             {R"({"ticket":"abc","seed":-1})", nullptr, 0},
             {R"({"ticket":"abc","seed":"7"})", nullptr, 0},
             {R"({"ticket":"abc","seed":1.5})", nullptr, 0},
             {R"({"ticket":"a/b","seed":7})", nullptr, 0},
             {R"({"ticket":"","seed":7})", nullptr, 0},
             {R"({"seed":7})", nullptr, 0},
             {R"([1,2])", nullptr, 0},
             {"not json", nullptr, 0},
             {"", nullptr, 0},
         }) {
        Ticket t;
        std::string error;
        const bool ok = ParseTicket(c.body, t, error);
        if (c.id == nullptr) {
            EXPECT_FALSE(ok) << c.body;
            // A refusal must also leave a text in error, since callers have nothing else to
            // explain it with.
            EXPECT_FALSE(error.empty()) << c.body;
        } else {
            ASSERT_TRUE(ok) << c.body << ": " << error;
            EXPECT_EQ(t.id, c.id);
            EXPECT_EQ(t.seed, c.seed);
        }
    }
}

// The body is parsed back before it is compared, so the order of keys and the style of escaping
// are free to change.
TEST(BoardApi, TheRunGoesAsTheServerTakesItTokenOnlyWhenKept) {
    RunPost run;
    run.ticket = {"t-1", 5};
    run.name = "Ann\xC3\xA9";  // UTF-8 of what code page 437 shows
    // The line breaks and quotes must be escaped in the JSON; the replay has to come back from the
    // parse byte for byte.
    run.replay = "fizzlark-replay 2\nline \"quoted\"\n";
    nlohmann::json body = nlohmann::json::parse(RunBody(run));
    EXPECT_EQ(body["ticket"], "t-1");
    EXPECT_EQ(body["name"], "Ann\xC3\xA9");
    EXPECT_EQ(body["replay"], run.replay);
    // With no token set the key is left out altogether, not sent as an empty string.
    EXPECT_FALSE(body.contains("token"));
    run.token = "tok";
    run.ticket.id = "42";
    body = nlohmann::json::parse(RunBody(run));
    EXPECT_EQ(body["token"], "tok");
    // An id made of digits still goes out as a JSON string; the number 42 would not compare equal
    // to "42".
    EXPECT_EQ(body["ticket"], "42");
}

TEST(BoardApi, StatusesAndErrors) {
    // One RunStatus serves all the calls, so a value left by an earlier answer can show up in a
    // later check.
    RunStatus s;
    std::string error;
    ASSERT_TRUE(ParseStatus(R"({"status":"accepted","place":3})", s, error));
    EXPECT_EQ(s.state, RunState::Accepted);
    EXPECT_EQ(s.place, 3);
    ASSERT_TRUE(ParseStatus(R"({"status":"accepted","place":null})", s, error));
    // A null place reads as 0 and must overwrite the 3 from the answer before.
    EXPECT_EQ(s.place, 0);
    ASSERT_TRUE(ParseStatus(R"({"status":"rejected","reason":"the score\nwas edited"})", s, error));
    EXPECT_EQ(s.state, RunState::Rejected);
    EXPECT_EQ(s.reason, "the score?was edited");  // nothing a terminal would act on
    ASSERT_TRUE(ParseStatus(R"({"status":"rejected"})", s, error));
    EXPECT_FALSE(s.reason.empty());
    ASSERT_TRUE(ParseStatus(R"({"status":"pending"})", s, error));
    EXPECT_EQ(s.state, RunState::Pending);
    EXPECT_FALSE(ParseStatus(R"({"status":"maybe"})", s, error));
    EXPECT_FALSE(ParseStatus(R"({"place":1})", s, error));

    std::string id;
    EXPECT_TRUE(ParseSubmitted(R"({"id":"r9","status":"pending"})", id, error));
    EXPECT_EQ(id, "r9");
    EXPECT_TRUE(ParseSubmitted(R"({"id":9,"status":"pending"})", id, error));
    EXPECT_EQ(id, "9");
    // An id becomes the last part of the path RunUrl builds, so one holding a slash is refused.
    EXPECT_FALSE(ParseSubmitted(R"({"id":"../x"})", id, error));

    // The text comes from "error" or "reason" in a JSON body; a body that is not JSON falls back
    // to the status number.
    EXPECT_EQ(ErrorReason(400, R"({"error":"wrong token"})"), "wrong token");
    EXPECT_EQ(ErrorReason(403, R"({"reason":"name taken"})"), "name taken");
    EXPECT_EQ(ErrorReason(502, "<html>bad gateway</html>"), "the server answered 502");
}

// The last digit picks the ending, so 21 gives "21st", but numbers ending in 11, 12 or 13 take
// "th", as 111 shows.
TEST(BoardLines, PlacesInWordsAndTheOtherOutcomes) {
    const std::pair<int, const char*> ordinals[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},   {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {100, "100th"}, {101, "101st"}, {111, "111th"}};
    for (const auto& [n, text] : ordinals) EXPECT_EQ(Ordinal(n), text);
    EXPECT_EQ(PlaceLine(3, 3, false), "Board: 3rd of speed 3 (plain)");
    EXPECT_EQ(PlaceLine(1, 10, true), "Board: 1st of speed 10 (AARGH!)");
    // Place 0 is what ParseStatus makes of a null place: accepted, but with no rank to tell.
    EXPECT_EQ(PlaceLine(0, 3, false), "Board: not a place this time");
    EXPECT_EQ(NotSentLine("server unreachable"), "Board: not sent: server unreachable");
}

}  // namespace
}  // namespace platform::board
