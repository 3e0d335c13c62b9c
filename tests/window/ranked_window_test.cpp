// SPDX-License-Identifier: MIT
// ranked_window_test.cpp: ranked games played in a real window by xdotool against a small board on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "support/run_fizzlark.h"
#include "support/stub_board.h"
#include "window/x_session.h"

namespace {

using board_test::StubBoard;
using fizztest::ReadFileBytes;
using fizztest::TempDir;

std::vector<std::string> Window(const TempDir& dir, std::vector<std::string> more) {
    std::vector<std::string> argv = {FIZZ_BINARY, "--scale=1", "--no-aspect",
                                     "--game-dir=" + dir.Path(),
                                     "--config=" + dir.File("fizzlark.cfg")};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// Seed 1 with Up held eats a pill and hits the wall with a score of 30 (speed 3, the default):
// the start screen by 4.5 s, the name entry 5 s after Up.
const char* kOneGame =
    "sleep 4.5; xdotool key Up; sleep 5.5; xdotool key --delay 150 a b; sleep 0.3; xdotool key "
    "Return;";
// Then speed 10 (key 9) and a turn to the left from just after Up: it eats a pill. The turn's end
// may fall anywhere in about 150 ms; it is in the middle of them (at the game's own pace:
// a ranked run takes no --vram-cost).
const char* kAnotherGame =
    " sleep 3.5; xdotool key 9; sleep 0.5; xdotool key y; sleep 3; xdotool key Up; sleep 0.3;"
    " xdotool keydown Left; sleep 1.78; xdotool keyup Left; sleep 6; xdotool key --delay 150 a b;"
    " sleep 0.3; xdotool key Return;";
const char* kAltX = " xdotool keydown alt keydown x; sleep 0.2; xdotool keyup x keyup alt";

// The board answers each game with a place.
struct Board {
    StubBoard stub;
    std::atomic<int> runs{0};
    Board() {
        stub.tickets = [](const httplib::Request&, httplib::Response& r) {
            StubBoard::Json(r, 200, {{"ticket", "t-1"}, {"seed", 1}, {"issued", 0}});
        };
        stub.runs = [this](const httplib::Request&, httplib::Response& r) {
            StubBoard::Json(r, 202, {{"id", "r" + std::to_string(++runs)}, {"status", "pending"}});
        };
        stub.status = [](const httplib::Request& q, httplib::Response& r) {
            const std::string id = q.matches[1];
            StubBoard::Json(r, 200, {{"status", "accepted"}, {"place", id == "r1" ? 3 : 2}});
        };
    }
};

class RankedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwininfo", "timeout"}))
            GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_TRUE(server_.Running());
    }
    // Plays the keys in the window; returns its exit status (-1: it did not end in time).
    int Play(const std::vector<std::string>& argv, const std::string& keys, double seconds = 30) {
        return windowtest::PlayInWindow(server_, argv, dir_.Path(), keys, seconds);
    }
    std::string Err() { return ReadFileBytes(dir_.File("err")); }

    windowtest::XServer server_;
    TempDir dir_;
};

TEST_F(RankedWindow, EachGameOfARankedRunReachesTheBoardWithTheTypedNameAndItsPlace) {
    Board board;
    const int code = Play(Window(dir_, {"--server=" + board.stub.Url()}),
                          std::string(kOneGame) + kAnotherGame + " sleep 1.5;" + kAltX, 60);
    ASSERT_EQ(code, 0) << Err();
    const std::string err = Err();
    EXPECT_NE(err.find("Board: 3rd of speed 3 (plain)"), std::string::npos) << err;
    EXPECT_NE(err.find("Board: 2nd of speed 10 (plain)"), std::string::npos) << err;

    const std::vector<nlohmann::json> posted = board.stub.Posted();
    ASSERT_EQ(posted.size(), 2u) << err;
    for (const nlohmann::json& run : posted) {
        EXPECT_EQ(run["ticket"], "t-1");
        EXPECT_EQ(run["name"], "ab");
        const std::string replay = run["replay"];
        EXPECT_TRUE(replay.starts_with("fizzlark-replay ")) << replay.substr(0, 100);
        EXPECT_NE(replay.find("\nseed 1\n"), std::string::npos) << "the ticket's seed is the run's";
    }
    // The secret the game made for the new name, sent with both games.
    const std::string secret = posted[0].value("token", "");
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(posted[1].value("token", ""), secret);
    // The second game's replay is the run up to its own end: the first game's entry, then its own.
    const std::string second = posted[1]["replay"];
    EXPECT_NE(second.find(" entry 3 1 30 \"ab\"\n"), std::string::npos) << second;
    EXPECT_NE(second.find(" entry 10 1 "), std::string::npos)
        << second;  // its score depends on the turn
    // Each is a whole replay a board can play again: it matches, headless.
    for (std::size_t i = 0; i < posted.size(); ++i) {
        TempDir check;
        const std::string file = check.File("game.replay");
        {
            std::ofstream out(file, std::ios::binary);
            out << posted[i]["replay"].get<std::string>();
        }
        const fizztest::RunResult r = fizztest::RunFizzlark({"--replay=" + file}, "", check.Path());
        EXPECT_EQ(r.exitCode, 0) << "game " << i + 1 << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("replay matched"), std::string::npos) << r.stderrText;
    }

    struct stat st {};
    ASSERT_EQ(stat(dir_.File("board-token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFileBytes(dir_.File("board-token")).find(" " + secret + " ab\n"),
              std::string::npos);
}

TEST_F(RankedWindow, WithoutATicketTheRunPlaysUnrankedAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(StubBoard&)> setUp;
        const char* line;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"down", [](StubBoard& b) { b.Close(); }, "server unreachable"},
             {"slow",
              [](StubBoard& b) {
                  b.tickets = [&b](const httplib::Request&, httplib::Response&) { b.Hold(); };
              },
              "no answer within 2 s; playing unranked"},
             {"refusing",
              [](StubBoard& b) {
                  b.tickets = [](const httplib::Request&, httplib::Response& r) {
                      StubBoard::Json(r, 503, {{"error", "the board is closed for the night"}});
                  };
              },
              "no ticket: the board is closed for the night; playing unranked"},
         }) {
        StubBoard stub;
        c.setUp(stub);
        const int code =
            Play(Window(dir_, {"--server=" + stub.Url(), "--record=" + dir_.File("run.replay")}),
                 std::string(kOneGame) + " sleep 1;" + kAltX);
        stub.Release();
        EXPECT_EQ(code, 0) << c.what << ": " << Err();
        EXPECT_NE(Err().find(c.line), std::string::npos) << c.what << ": " << Err();
        EXPECT_NE(Err().find("playing unranked"), std::string::npos) << c.what;
        EXPECT_TRUE(stub.Posted().empty()) << c.what;
        // Unranked, the seed is the clock's: the game is played to its end all the same.
        EXPECT_NE(ReadFileBytes(dir_.File("run.replay")).find(" game-over "), std::string::npos)
            << c.what;
    }
}

TEST_F(RankedWindow, ABoardThatRejectsOrNeverAnswersNeitherStopsTheGameNorHoldsItsWayOut) {
    {
        StubBoard stub;
        stub.tickets = [](const httplib::Request&, httplib::Response& r) {
            StubBoard::Json(r, 200, {{"ticket", "t-1"}, {"seed", 1}, {"issued", 0}});
        };
        stub.status = [](const httplib::Request&, httplib::Response& r) {
            StubBoard::Json(
                r, 200,
                {{"status", "rejected"}, {"reason", "diverged: the re-play did not match"}});
        };
        ASSERT_EQ(Play(Window(dir_, {"--server=" + stub.Url()}),
                       std::string(kOneGame) + " sleep 1.5;" + kAltX),
                  0)
            << Err();
        EXPECT_NE(Err().find("Board: rejected: diverged: the re-play did not match"),
                  std::string::npos)
            << Err();
    }
    // The post is taken and never answered: Alt+X still leaves at once, and the game before it went on.
    StubBoard stub;
    std::atomic<bool> posted{false};
    stub.tickets = [](const httplib::Request&, httplib::Response& r) {
        StubBoard::Json(r, 200, {{"ticket", "t-2"}, {"seed", 1}, {"issued", 0}});
    };
    stub.runs = [&](const httplib::Request&, httplib::Response&) {
        posted = true;
        stub.Hold();
    };
    const int code = Play(Window(dir_, {"--server=" + stub.Url()}),
                          std::string(kOneGame) + " sleep 1;" + kAltX, 10);
    stub.Release();
    EXPECT_EQ(code, 0) << Err();
    EXPECT_TRUE(posted);
}

TEST_F(RankedWindow, AReplayFetchedFromABoardIsWatchedAndMatches) {
    // Recorded in the window, and short: watching in the window goes at the pace of its key reads.
    TempDir rec;
    {
        windowtest::Child game(server_,
                               Window(rec, {"--seed=1", "--record=" + rec.File("r.replay")}),
                               rec.Path(), rec.File("out"), rec.File("err"));
        ASSERT_TRUE(game.Started());
        const std::string id = windowtest::WaitForWindow(server_, 60);
        ASSERT_FALSE(id.empty()) << ReadFileBytes(rec.File("err"));
        int status = 0;
        server_.Shell("xdotool windowfocus --sync " + id + "; sleep 4.5;" + kAltX, status);
        ASSERT_EQ(game.Wait(20), 0) << ReadFileBytes(rec.File("err"));
    }
    const std::string replay = ReadFileBytes(rec.File("r.replay"));
    StubBoard stub;
    stub.replay = [&](const httplib::Request& q, httplib::Response& res) {
        if (std::string(q.matches[1]) != "7")
            return StubBoard::Json(res, 404, {{"error", "no accepted run has this id"}});
        res.set_content(replay, "text/plain");
    };
    EXPECT_EQ(
        Play(Window(dir_, {"--replay=" + stub.Url() + "/api/v1/runs/7/replay"}), "sleep 1", 120), 0)
        << Err();
    EXPECT_NE(Err().find("replay matched"), std::string::npos) << Err();

    // What cannot be watched is refused before any window opens.
    const fizztest::RunResult missing = fizztest::RunFizzlark(
        {"--replay=" + stub.Url() + "/api/v1/runs/8/replay"}, "", dir_.Path());
    EXPECT_EQ(missing.exitCode, 64);
    EXPECT_NE(missing.stderrText.find("an address is watched in the window"), std::string::npos)
        << missing.stderrText;
    windowtest::Child gone(server_,
                           Window(dir_, {"--replay=" + stub.Url() + "/api/v1/runs/8/replay"}),
                           dir_.Path(), dir_.File("out2"), dir_.File("err2"));
    // Nobody reads stderr here: the refusal shows in a box, and the run ends when it is closed.
    const std::string box = windowtest::WaitForErrorBox(server_, 60);
    EXPECT_FALSE(box.empty()) << ReadFileBytes(dir_.File("err2"));
    windowtest::CloseErrorBox(server_, box);
    EXPECT_EQ(gone.Wait(30), 64);
    EXPECT_NE(
        ReadFileBytes(dir_.File("err2")).find("cannot be fetched: no accepted run has this id"),
        std::string::npos)
        << ReadFileBytes(dir_.File("err2"));
}

}  // namespace
