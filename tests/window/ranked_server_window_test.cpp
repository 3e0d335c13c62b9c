// SPDX-License-Identifier: MIT
// ranked_server_window_test.cpp: ranked games in a real window by xdotool, on a real fizzlark-server
// (SQLite) on 127.0.0.1: the place, the board, the token kept and refused, a board's replay watched.
#include <gtest/gtest.h>

// Built where the board server is (its libraries are there to build it).
#ifdef FIZZ_SERVER_BINARY
#include <chrono>
#include <fstream>
#include <thread>

#include "server/server_fixture.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using fizztest::ReadFileBytes;
using fizztest::TempDir;

// Seed 1 (the test board's) with Up held eats a pill and hits the wall: 30 at speed 3.
const char* kOneGame =
    "sleep 4.5; xdotool key Up; sleep 5.5; xdotool key --delay 150 a b; sleep 0.3; xdotool key "
    "Return;";
const char* kAltX = " xdotool keydown alt keydown x; sleep 0.2; xdotool keyup x keyup alt";
// Then Y for the run's second game: its snake, turned right from just after the start, eats the
// pill near the centre (anywhere from 60 to 160 ms after Up, held 0.1 s or more, it does).
const char* kSecondGame =
    " sleep 2; xdotool key y; sleep 3; xdotool keydown Up sleep 0.11 keydown Right keyup Up sleep "
    "0.3 keyup Right; sleep 7; xdotool key --delay 150 c d; sleep 0.3; xdotool key Return;";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class RankedOnTheServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windowtest::HaveTools({"Xvfb", "xdotool", "xwininfo", "timeout"}))
            GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
        ASSERT_TRUE(x_.Running());
        ASSERT_TRUE(board_.Running()) << board_.Log();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(board_.Port()); }
    std::vector<std::string> Window(std::vector<std::string> more) const {
        std::vector<std::string> argv = {FIZZ_BINARY, "--scale=1", "--no-aspect",
                                         "--game-dir=" + dir_.Path(),
                                         "--config=" + dir_.File("fizzlark.cfg")};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }
    // Plays the keys in the window until its line has come `times` times on stderr (or 60 s),
    // then leaves by Alt+X.
    int Play(const std::vector<std::string>& argv, const std::string& keys, const std::string& line,
             std::size_t times = 1) {
        windowtest::Child game(x_, argv, dir_.Path(), dir_.File("out"), dir_.File("err"));
        if (!game.Started()) return -2;
        const std::string id = windowtest::WaitForWindow(x_, 60);
        if (id.empty()) return -3;
        int status = 0;
        x_.Shell("xdotool windowfocus --sync " + id + "; " + keys, status);
        for (int i = 0; i < 600 && Count(Err(), line) < times; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Alt+X counts at the prompt, not while the name screen fades out.
        x_.Shell(std::string("xdotool windowfocus --sync ") + id + "; sleep 2;" + kAltX, status);
        return game.Wait(20);
    }
    std::string Err() const { return ReadFileBytes(dir_.File("err")); }

    windowtest::XServer x_;
    servertest::ServerProcess board_{{"--db=board.db", "--test-seed=1"}};
    TempDir dir_;
};

TEST_F(RankedOnTheServer, AGameReachesTheBoardWithTheTypedNameItsTokenIsKeptAndAWrongOneRefused) {
    ASSERT_EQ(Play(Window({"--server=" + Url()}), kOneGame, "Board: "), 0) << Err();
    EXPECT_NE(Err().find("Board: 1st of speed 3 (plain)"), std::string::npos)
        << Err() << board_.Log();
    const servertest::Answer plain3 = servertest::Get(board_, "/api/v1/boards/plain/3");
    ASSERT_EQ(plain3.status, 200) << plain3.text;
    ASSERT_EQ(plain3.body["entries"].size(), 1u) << plain3.text;
    EXPECT_EQ(plain3.body["entries"][0]["name"], "ab");
    EXPECT_EQ(plain3.body["entries"][0]["score"], 30);
    const std::string token = ReadFileBytes(dir_.File("board-token"));
    ASSERT_NE(token.find(Url() + " "), std::string::npos) << token;
    ASSERT_TRUE(token.ends_with(" ab\n")) << token;

    // The next run sends the kept token with the name: the board takes it.
    ASSERT_EQ(Play(Window({"--server=" + Url()}), kOneGame, "Board: "), 0) << Err();
    EXPECT_NE(Err().find("Board: 1st of speed 3 (plain)"), std::string::npos)
        << Err() << board_.Log();

    // Another token for the name: refused, with the board's reason; the game went on to its end.
    {
        std::ofstream out(dir_.File("board-token"), std::ios::trunc);
        out << Url() << " " << std::string(64, 'e') << " ab\n";
    }
    ASSERT_EQ(Play(Window({"--server=" + Url()}), kOneGame, "Board: "), 0) << Err();
    EXPECT_NE(Err().find("Board: rejected: name: "), std::string::npos) << Err();

    // The accepted run, watched from the board in the window: it matches.
    const std::string run = std::to_string(plain3.body["entries"][0]["run"].get<std::int64_t>());
    windowtest::Child watch(x_, Window({"--replay=" + Url() + "/api/v1/runs/" + run + "/replay"}),
                            dir_.Path(), dir_.File("out"), dir_.File("watch"));
    ASSERT_TRUE(watch.Started());
    EXPECT_EQ(watch.Wait(120), 0) << ReadFileBytes(dir_.File("watch"));
    EXPECT_NE(ReadFileBytes(dir_.File("watch")).find("replay matched"), std::string::npos)
        << ReadFileBytes(dir_.File("watch"));
}

TEST_F(RankedOnTheServer, TheRunsSecondGameReachesTheBoardWithItsTypedNameAndPlaceToo) {
    ASSERT_EQ(
        Play(Window({"--server=" + Url()}), std::string(kOneGame) + kSecondGame, "Board: ", 2), 0)
        << Err();
    const std::string err = Err();
    const std::size_t first = err.find("Board: 1st of speed 3 (plain)\n");
    ASSERT_NE(first, std::string::npos) << err << board_.Log();
    const servertest::Answer plain3 = servertest::Get(board_, "/api/v1/boards/plain/3");
    ASSERT_EQ(plain3.status, 200) << plain3.text;
    ASSERT_EQ(plain3.body["entries"].size(), 2u) << plain3.text << err << board_.Log();
    int place = 0;
    for (const auto& e : plain3.body["entries"]) {
        if (e["name"] == "cd") place = e["place"];
        else
            EXPECT_EQ(
                e, (servertest::json{
                       {"place", e["place"]}, {"name", "ab"}, {"score", 30}, {"run", e["run"]}}));
    }
    ASSERT_GT(place, 0) << plain3.text;
    const char* ordinal[] = {"", "1st", "2nd"};
    EXPECT_NE(
        err.find(std::string("Board: ") + ordinal[place] + " of speed 3 (plain)\n", first + 1),
        std::string::npos)
        << "the second game's place, as the board has it: " << plain3.text << "\n"
        << err;
    // Each name has its token, kept for the next run.
    const std::string token = ReadFileBytes(dir_.File("board-token"));
    EXPECT_NE(token.find(" ab\n"), std::string::npos) << token;
    EXPECT_NE(token.find(" cd\n"), std::string::npos) << token;
}

// No one stops a ranked game to think: losing the keyboard in play holds nothing (the window
// says so), at the prompt it holds the game; the run with its hold is placed on the real board.
TEST_F(RankedOnTheServer, ARankedRunIsHeldAtThePromptButNeverInPlay) {
    windowtest::Child game(x_, Window({"--server=" + Url()}), dir_.Path(), dir_.File("out"),
                           dir_.File("err"));
    ASSERT_TRUE(game.Started());
    const std::string id = windowtest::WaitForWindow(x_, 60);
    ASSERT_FALSE(id.empty()) << Err();
    const std::string focusGame = "xdotool windowfocus --sync " + id;
    const std::string focusElsewhere =
        "xdotool windowfocus --sync $(xwininfo -root | grep -o 0x[0-9a-f]* | head -n 1)";
    int status = 0;
    // The first game with a look elsewhere in the middle of it: it plays on to the same wall.
    x_.Shell(focusGame + "; sleep 4.5; xdotool key Up; sleep 1; " + focusElsewhere + "; sleep 1; " +
                 focusGame +
                 "; sleep 3.5; xdotool key --delay 150 a b; sleep 0.3; xdotool key Return",
             status);
    for (int i = 0; i < 600 && Count(Err(), "Board: ") < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Err().find("Board: 1st of speed 3 (plain)"), std::string::npos)
        << Err() << board_.Log();
    EXPECT_EQ(Count(Err(), "paused:"), 0u) << "held in play: " << Err();
    EXPECT_EQ(Count(Err(), "ranked: the game goes on without the keyboard"), 1u) << Err();
    // At the prompt the game is held; N, which would leave, only ends the hold.
    x_.Shell(focusElsewhere, status);
    for (int i = 0; i < 300 && Count(Err(), "paused:") < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(Count(Err(), "paused:"), 1u) << Err();
    x_.Shell(focusGame + " key n;" + kSecondGame, status);
    for (int i = 0; i < 600 && Count(Err(), "Board: ") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x_.Shell(focusGame + "; sleep 2;" + kAltX, status);
    EXPECT_EQ(game.Wait(20), 0) << Err();
    EXPECT_EQ(Count(Err(), "Board: rejected"), 0u) << Err() << board_.Log();

    const servertest::Answer plain3 = servertest::Get(board_, "/api/v1/boards/plain/3");
    ASSERT_EQ(plain3.status, 200) << plain3.text;
    std::string second;
    for (const auto& e : plain3.body["entries"])
        if (e["name"] == "cd") second = std::to_string(e["run"].get<std::int64_t>());
    ASSERT_FALSE(second.empty()) << plain3.text << Err() << board_.Log();
    const std::string replay = servertest::Get(board_, "/api/v1/runs/" + second + "/replay").text;
    EXPECT_EQ(Count(replay, " hold "), 1u) << replay;
}

}  // namespace
#endif
