// SPDX-License-Identifier: MIT
// replay_fetch_test.cpp: a replay fetched from a board: only http and https, at most 1 MiB, every failure a reason.
#include <gtest/gtest.h>

#include "platform/board/replay_fetch.h"
#include "platform/config/http_address.h"
#include "support/stub_board.h"

namespace platform::board {
namespace {

using board_test::StubBoard;

TEST(ReplayFetch, ABoardsReplayComesWholeAndEverythingElseIsARefusalWithItsReason) {
    StubBoard board;
    board.replay = [](const httplib::Request& q, httplib::Response& r) {
        // matches[1] is the first group captured by the stub's route, here the run's id, and it
        // chooses the answer.
        const std::string id = q.matches[1];
        // One byte over the limit here and exactly the limit in the next case, so a bound off by
        // one either way fails.
        if (id == "big")
            return r.set_content(std::string(kMaxFetchedReplayBytes + 1, 'x'), "text/plain");
        if (id == "limit")
            return r.set_content(std::string(kMaxFetchedReplayBytes, 'y'), "text/plain");
        // The redirect leads to r1, so a fetch that follows it returns r1's text.
        if (id == "moved") return r.set_redirect("/api/v1/runs/r1/replay");
        if (id != "r1") return StubBoard::Json(r, 404, {{"error", "no such run"}});
        r.set_content("fizzlark-replay 1\n", "text/plain");
    };
    // Taken while the board is open and used again after it closes, to reach the same address with
    // no server behind it.
    const std::string base = board.Url() + "/api/v1/runs/";
    std::string text, error;
    ASSERT_TRUE(FetchReplay(base + "r1/replay", text, error)) << error;
    EXPECT_EQ(text, "fizzlark-replay 1\n");
    ASSERT_TRUE(FetchReplay(base + "moved/replay", text, error)) << error;
    EXPECT_EQ(text, "fizzlark-replay 1\n");
    ASSERT_TRUE(FetchReplay(base + "limit/replay", text, error)) << error;
    EXPECT_EQ(text.size(), kMaxFetchedReplayBytes);

    struct Case {
        std::string url, error;
    };
    // The 404 passes on the server's own reason. The last two are refused for their scheme, and
    // the message says so in place of a connection error.
    for (const Case& c : std::vector<Case>{
             {base + "big/replay", "larger than 1 MiB, too large for a replay"},
             {base + "r2/replay", "cannot be fetched: no such run"},
             {"file:///etc/hostname", "only http:// and https:// addresses can be fetched"},
             {"ftp://127.0.0.1/x", "only http:// and https:// addresses can be fetched"},
         }) {
        EXPECT_FALSE(FetchReplay(c.url, text, error)) << c.url;
        EXPECT_EQ(error, c.error) << c.url;
    }
    board.Close();
    EXPECT_FALSE(FetchReplay(base + "r1/replay", text, error));
    // Only the fixed start is compared; the rest depends on how the connection fails.
    EXPECT_TRUE(error.starts_with("cannot be fetched: ")) << error;

    EXPECT_TRUE(LooksLikeAddress("https://b/x"));
    EXPECT_TRUE(LooksLikeAddress("file:///x"));  // an address, refused as one
    EXPECT_FALSE(LooksLikeAddress("replays/speed03.replay"));
    EXPECT_FALSE(LooksLikeAddress("a/b://c"));
}

}  // namespace
}  // namespace platform::board
