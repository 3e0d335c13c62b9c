// SPDX-License-Identifier: MIT
// board_client_test.cpp: tickets, sending in the background, retries, tokens and stopping, against a stub board.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "platform/board/board_client.h"
#include "platform/board/board_token.h"
#include "platform/replay/score_table.h"
#include "support/stub_board.h"

namespace platform::board {
namespace {

using board_test::StubBoard;
using namespace std::chrono_literals;

// Short back-offs so that retries happen within a test.
Timing Quick() {
    Timing t;
    // The "slow" case below expects this very number in its text, "no answer within 500 ms", so
    // the two must change together.
    t.ticketMs = 500;
    // Waits between attempts run from 20 ms up to 100 ms, which lets several retries fit well
    // inside the 10 s the tests allow.
    t.firstRetry = 20ms;
    t.lastRetry = 100ms;
    t.firstPoll = 5ms;
    t.lastPoll = 20ms;
    return t;
}

// Gives each test its own directory for the token file and collects the lines the client tells the
// player. The client reports from its background work while the test reads, so lines_ is touched
// only under mutex_.
class BoardClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's token files.
        dir_ = std::filesystem::temp_directory_path() /
               ("fizz-board-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id could hold an old secret, which
        // the client would then send instead of making one.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        tokenFile_ = (dir_ / kTokenFileName).string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The callback holds the fixture's this, so a client must not outlive the fixture; the tests
    // keep it in a local variable, which is gone before TearDown.
    std::unique_ptr<BoardClient> Client(const std::string& url, Timing timing = Quick()) {
        return std::make_unique<BoardClient>(
            url, tokenFile_,
            [this](const std::string& line) {
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            },
            timing);
    }
    // Returns a copy made under the lock, so the caller can compare it while more lines arrive.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits for the nth line (a bounded wait: the test fails, it never hangs).
    std::string LineNumber(std::size_t n) {
        // 500 tries of 10 ms make about five seconds at most. n counts from zero, so LineNumber(2)
        // waits for the third line.
        for (int i = 0; i < 500; ++i) {
            if (auto l = Lines(); l.size() > n) return l[n];
            std::this_thread::sleep_for(10ms);
        }
        return "(no line " + std::to_string(n) + ")";
    }
    // The replay text is built from the name, so a posted body shows which game it came from. The
    // false is what makes the lines end in "(plain)".
    static GameEnd Game(const std::string& name, int speed = 3) {
        return {name, speed, false, "replay of " + name};
    }

    std::filesystem::path dir_;
    std::string tokenFile_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(BoardClientTest,
       ARankedRunTakesTheTicketsSeedAndEachGameGetsItsPlaceUnderTheSecretItMadeAndKept) {
    StubBoard board;
    // The stub's handlers run on the server's threads, so what they count is atomic.
    std::atomic<int> polls{0};
    board.status = [&](const httplib::Request&, httplib::Response& r) {
        // The first two polls see 0 and 1 and answer pending. The third raises polls to 3 and
        // gives place 3; the fourth raises it to 4 and gives place 1. That is how the two games
        // get different lines.
        if (polls++ < 2) return StubBoard::Json(r, 200, {{"status", "pending"}});
        StubBoard::Json(r, 200, {{"status", "accepted"}, {"place", polls <= 3 ? 3 : 1}});
    };
    auto client = Client(board.Url());
    std::string why;
    // RequestTicket returns the ticket's seed, here the stub's 4242, and must come before Send:
    // without a ticket, games are not sent.
    ASSERT_EQ(client->RequestTicket(why), std::optional<std::uint64_t>(4242)) << why;
    client->Send(Game("ANN", 3));
    client->Send(Game("ANN", 3));
    // Send returns before the run is posted and judged, so the lines and posts are complete only
    // once WaitIdle says true.
    ASSERT_TRUE(client->WaitIdle(10s));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Board: 3rd of speed 3 (plain)",
                                                 "Board: 1st of speed 3 (plain)"}));

    const std::vector<nlohmann::json> posted = board.Posted();
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]["ticket"], "t-1");
    EXPECT_EQ(posted[0]["name"], "ANN");
    EXPECT_EQ(posted[0]["replay"], "replay of ANN");
    // 256 random bits the client made, with the first run already, kept for the next.
    const std::string secret = posted[0].value("token", "");
    // 256 bits at four bits per hex digit make 64 characters.
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    EXPECT_EQ(posted[1].value("token", ""), secret);

    struct stat st {};
    ASSERT_EQ(stat(tokenFile_.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask leaves the permission bits alone: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadToken(tokenFile_, board.Url(), "ANN"), secret);
    EXPECT_EQ(ReadToken(tokenFile_, board.Url(), "BOB"), "");

    // Another run: a token file from before (a server-made token) is read and sent as it is;
    // each name has its own secret.
    ASSERT_EQ(KeepToken(tokenFile_, board.Url(), "OLD", "tok123"), 0);
    auto next = Client(board.Url());
    // A new client has no ticket of its own yet, so it must ask again before it can send.
    ASSERT_TRUE(next->RequestTicket(why)) << why;
    next->Send(Game("OLD"));
    next->Send(Game("NEW"));
    ASSERT_TRUE(next->WaitIdle(10s));
    const std::vector<nlohmann::json> more = board.Posted();
    // The stub has counted since the start of the test: two posts from the first client and two
    // from this one, so the new ones are at 2 and 3.
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[2]["token"], "tok123");
    EXPECT_EQ(more[3].value("token", "").size(), 64u);
    EXPECT_NE(more[3]["token"], secret);
    // Saving secrets for other names must leave the first one as it was.
    EXPECT_EQ(ReadToken(tokenFile_, board.Url(), "ANN"), secret);
}

// The server queued the run but its answer was lost: the same cut sent again is answered 200 with
// the run it queued, and that run's verdict is the one the player hears.
TEST_F(BoardClientTest, ALostAnswerIsSentAgainAndThe200NamesTheRun) {
    StubBoard board;
    std::atomic<int> n{0};
    board.runs = [&](const httplib::Request&, httplib::Response& r) {
        // The first post gets a 503, which the client treats as passing, so it sends the same body
        // again and reaches the 200 below.
        if (++n == 1) return StubBoard::Json(r, 503, {{"error", "the database is not answering"}});
        StubBoard::Json(r, 200, {{"id", "r7"}, {"status", "accepted"}, {"place", 2}});
    };
    std::vector<std::string> polled;
    // polled is filled on a server thread and read by the test, so both sides take this lock.
    std::mutex m;
    board.status = [&](const httplib::Request& q, httplib::Response& r) {
        {
            std::lock_guard lock(m);
            polled.push_back(q.path);
        }
        StubBoard::Json(r, 200, {{"status", "accepted"}, {"place", 2}});
    };
    auto client = Client(board.Url());
    std::string why;
    ASSERT_TRUE(client->RequestTicket(why)) << why;
    client->Send(Game("ANN"));
    ASSERT_TRUE(client->WaitIdle(10s));
    // The player hears of the failure when it happens and of the place once the second attempt
    // gets through.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Board: not sent: the database is not answering",
                                                 "Board: 2nd of speed 3 (plain)"}));
    const std::vector<nlohmann::json> posted = board.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], posted[1]) << "the very same cut, secret and all";
    std::lock_guard lock(m);
    ASSERT_FALSE(polled.empty());
    // The id in the 200 must be the one polled, even though that answer already carried a verdict.
    EXPECT_TRUE(polled.back().ends_with("/r7")) << polled.back();
}

// The board holds a cut's arrival to its run's clock: the next game's cut goes out as its game
// ends, while the verdict on the one before is still to come; the verdicts are told in order.
TEST_F(BoardClientTest, EachCutGoesOutAsItsGameEndsWhateverTheVerdictsBeforeIt) {
    StubBoard board;
    std::atomic<int> n{0};
    // While this is false every poll answers pending, so no verdict can arrive before the test
    // allows it.
    std::atomic<bool> decided{false};
    board.runs = [&](const httplib::Request&, httplib::Response& r) {
        // Ids follow the order of arrival: the first cut is r1, which the status handler gives
        // place 4, and the second is r2, which gets place 2.
        StubBoard::Json(r, 202, {{"id", "r" + std::to_string(++n)}, {"status", "pending"}});
    };
    board.status = [&](const httplib::Request& q, httplib::Response& r) {
        if (!decided) return StubBoard::Json(r, 200, {{"status", "pending"}});
        StubBoard::Json(r, 200,
                        {{"status", "accepted"}, {"place", q.path.ends_with("/r1") ? 4 : 2}});
    };
    auto client = Client(board.Url());
    std::string why;
    ASSERT_TRUE(client->RequestTicket(why)) << why;
    client->Send(Game("ANN", 3));
    client->Send(Game("ANN", 5));
    // Waits up to about five seconds for the second post. With the verdicts still held back, it
    // can only come if sending does not wait for them.
    for (int i = 0; i < 500 && board.Posted().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(board.Posted().size(), 2u) << "the second cut waited for the first's verdict";
    EXPECT_TRUE(Lines().empty());
    decided = true;
    ASSERT_TRUE(client->WaitIdle(10s));
    // The speeds tie each place to its game: 4th belongs to the speed 3 run sent first, 2nd to the
    // speed 5 run.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Board: 4th of speed 3 (plain)",
                                                 "Board: 2nd of speed 5 (plain)"}));
}

// The two ways to be turned down read alike to the player: a 403 to the post itself, and a
// "rejected" status found by polling after a 202.
TEST_F(BoardClientTest, RefusalsAndFaultsEachSayWhy) {
    StubBoard board;
    int n = 0;
    board.runs = [&](const httplib::Request&, httplib::Response& r) {
        // A 403 is final for its run. Were it retried, the retry would use up the 202 meant for
        // the second game.
        if (++n == 1) return StubBoard::Json(r, 403, {{"error", "wrong token for this name"}});
        StubBoard::Json(r, 202, {{"id", "r2"}, {"status", "pending"}});
    };
    board.status = [](const httplib::Request&, httplib::Response& r) {
        StubBoard::Json(r, 200, {{"status", "rejected"}, {"reason", "the replay does not match"}});
    };
    auto client = Client(board.Url());
    std::string why;
    ASSERT_TRUE(client->RequestTicket(why));
    client->Send(Game("ANN"));
    client->Send(Game("ANN"));
    ASSERT_TRUE(client->WaitIdle(10s));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Board: rejected: wrong token for this name",
                                                 "Board: rejected: the replay does not match"}));
}

TEST_F(BoardClientTest, NoTicketMeansUnrankedAndNothingIsSent) {
    struct Case {
        const char* what;
        StubBoard::Handler tickets;
        const char* why;
    };
    // The table of handlers is built before any board exists, so the slow handler reaches its
    // board through this pointer, set anew on each pass.
    StubBoard* current = nullptr;
    for (const Case& c : std::initializer_list<Case>{
             {"refused",
              [](const httplib::Request&, httplib::Response& r) {
                  StubBoard::Json(r, 429, {{"error", "too many tickets"}});
              },
              "no ticket: too many tickets"},
             {"nonsense",
              [](const httplib::Request&, httplib::Response& r) {
                  r.set_content("<html>", "text/html");
              },
              "no ticket: the answer is not a JSON object"},
             {"slow",
              [&](const httplib::Request&, httplib::Response& r) {
                  // Holds the answer back past the client's 500 ms, so the client has to give up
                  // by itself.
                  current->Hold();
                  r.status = 500;
              },
              "no answer within 500 ms"},
         }) {
        StubBoard board;
        current = &board;
        board.tickets = c.tickets;
        auto client = Client(board.Url());
        std::string why;
        EXPECT_FALSE(client->RequestTicket(why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_FALSE(client->Ranked());
        client->Send(Game("ANN"));
        // With no ticket the game is dropped, so there is nothing to wait for and one second is
        // plenty.
        EXPECT_TRUE(client->WaitIdle(1s));
        // Lets the held handler go on before the board leaves scope at the end of the pass.
        board.Release();
        EXPECT_TRUE(board.Posted().empty()) << c.what;
    }
    // Nobody listening at all.
    int port = 0;
    {
        // Opened only to learn a free port; once the stub is destroyed nothing listens there.
        StubBoard gone;
        port = gone.Port();
    }
    auto client = Client("http://127.0.0.1:" + std::to_string(port));
    std::string why;
    EXPECT_FALSE(client->RequestTicket(why));
    // Only the start is compared, as the text may go on with details of the failure.
    EXPECT_TRUE(why.starts_with("server unreachable")) << why;
}

TEST_F(BoardClientTest, ABusyOrGoneServerIsRetriedWithBackOffAndThePlayerToldOnce) {
    StubBoard board;
    std::atomic<int> n{0};
    board.runs = [&](const httplib::Request&, httplib::Response& r) {
        // Three posts are answered 503 and the fourth 202, hence the count of 4 below. The three
        // failures must give a single line, not three.
        if (++n <= 3) {
            r.set_header("Retry-After", "0");
            return StubBoard::Json(r, 503, {{"error", "the queue is full"}});
        }
        StubBoard::Json(r, 202, {{"id", "r3"}, {"status", "pending"}});
    };
    auto client = Client(board.Url());
    std::string why;
    ASSERT_TRUE(client->RequestTicket(why));
    client->Send(Game("ANN"));
    ASSERT_TRUE(client->WaitIdle(10s));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Board: not sent: the queue is full",
                                                 "Board: 3rd of speed 3 (plain)"}));
    EXPECT_EQ(n.load(), 4);

    // The server goes away after the ticket: the player hears so, the sender keeps trying.
    board.Close();
    client->Send(Game("ANN"));
    // Index 2 is the line after the two checked above: the new run reports its own failure once.
    EXPECT_EQ(LineNumber(2), "Board: not sent: server unreachable");
    // A run still being retried counts as work, so WaitIdle runs out of time and says false.
    EXPECT_FALSE(client->WaitIdle(200ms));  // still trying
}

TEST_F(BoardClientTest, StopEndsAPendingSendAtOnceAndLaterSendsAreDropped) {
    StubBoard board;
    std::atomic<bool> inside{false};
    board.runs = [&](const httplib::Request&, httplib::Response& r) {
        inside = true;
        board.Hold();  // an answer that never comes while the client waits
        StubBoard::Json(r, 202, {{"id", "r4"}, {"status", "pending"}});
    };
    Timing t = Quick();
    // Ten minutes, so that the request's own time limit cannot end it and only Stop can.
    t.sendMs = 600000;
    auto client = Client(board.Url(), t);
    std::string why;
    ASSERT_TRUE(client->RequestTicket(why));
    client->Send(Game("ANN"));
    // Stop is to be tried on a request in progress, so the test first waits until the handler has
    // been entered.
    for (int i = 0; i < 500 && !inside; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(inside);
    // Stop runs on another thread so that one which blocks shows up as a failed check after 5 s,
    // not as a hung test.
    auto stopped = std::async(std::launch::async, [&] { client->Stop(); });
    const bool quick = stopped.wait_for(5s) == std::future_status::ready;
    // Released whether or not Stop was quick: a Stop stuck on the server could otherwise never
    // return, and the wait below would hang.
    board.Release();
    stopped.wait();
    EXPECT_TRUE(quick) << "Stop waited for the server";
    client->Send(Game("ANN"));
    // The game sent after Stop is not queued, so the client is idle straight away.
    EXPECT_TRUE(client->WaitIdle(1s));
    // Neither the run cut short nor the one dropped tells the player anything.
    EXPECT_TRUE(Lines().empty());
}

// WithToken and FindToken work on the file's text alone, so their rules are tried first without a
// file; KeepToken and ReadToken then do the same on disk.
TEST(BoardToken, OneLinePerBoardAndNameReplacedWholePrivateToItsOwner) {
    std::string text = WithToken("", "http://a", "ANN", "t1");
    text = WithToken(text, "http://b", "ANN", "t2");
    text = WithToken(text, "http://a", "BOB SMITH", "t3");
    text = WithToken(text, "http://a", "ANN", "t4");
    EXPECT_EQ(FindToken(text, "http://a", "ANN"), "t4");
    EXPECT_EQ(FindToken(text, "http://b", "ANN"), "t2");
    EXPECT_EQ(FindToken(text, "http://a", "BOB SMITH"), "t3");
    // Names match whole: "BOB" must not find the secret of "BOB SMITH".
    EXPECT_EQ(FindToken(text, "http://a", "BOB"), "");
    // A name the board takes for the same player finds that player's secret; the typed one wins.
    EXPECT_EQ(FindToken(text, "http://a", " bob  Smith "), "t3");
    // The bytes C2 A0 are a no-break space in UTF-8; it counts as a space here, and letter case is
    // ignored.
    EXPECT_EQ(FindToken(text, "http://a", "Bob\xC2\xA0smith"), "t3");
    EXPECT_EQ(FindToken(text, "http://b", "bob smith"), "");
    // "ann" is saved beside "ANN" and does not replace it, so the exact spelling still finds t4.
    EXPECT_EQ(FindToken(WithToken(text, "http://a", "ann", "t5"), "http://a", "ANN"), "t4");
    // Lines that do not parse are passed over, so a damaged file reads as one with no token.
    EXPECT_EQ(FindToken("garbage\n\nmore garbage here\n", "http://a", "ANN"), "");

    const std::string path =
        (std::filesystem::temp_directory_path() / ("fizz-token-" + std::to_string(::getpid())))
            .string();
    // A file left under the same process id would bring its own entries and permissions into the
    // checks.
    std::filesystem::remove(path);
    ASSERT_EQ(KeepToken(path, "http://a", "ANN", "t1"), 0);
    ASSERT_EQ(KeepToken(path, "http://a", "ZED", "t2"), 0);
    EXPECT_EQ(ReadToken(path, "http://a", "ANN"), "t1");
    EXPECT_EQ(ReadToken(path, "http://a", "ZED"), "t2");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    chmod(path.c_str(), 0644);  // widened by hand: narrowed again on the next save
    // The file already exists with mode 0644, so the save has to set the permissions itself and
    // not rely on those given at creation.
    ASSERT_EQ(KeepToken(path, "http://a", "ANN", "t3"), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadToken(path, "http://a", "ANN"), "t3");
    // Replacing one player's secret rewrites the file but must carry the other entries over.
    EXPECT_EQ(ReadToken(path, "http://a", "ZED"), "t2");
    EXPECT_NE(KeepToken(path, "http://a", "A\nB", "t"), 0);  // a name that would break the lines
    // A token with a space is refused too, as it would not read back as one word from its line.
    EXPECT_NE(KeepToken(path, "http://a", "ANN", "two words"), 0);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace platform::board
