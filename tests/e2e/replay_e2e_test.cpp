// SPDX-License-Identifier: MIT
// Recording runs of the real program and playing them back headless.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "support/build_features.h"
#include "support/replay_runs.h"
#include "support/run_fizzlark.h"

namespace {

using fizztest::KeptReplays;
using fizztest::Matched;
using fizztest::ReadFileBytes;
using fizztest::Recorded;
using fizztest::Replay;
using fizztest::RunFizzlark;
using fizztest::RunResult;
using fizztest::Tap;
using fizztest::TempDir;
using fizztest::WriteFileBytes;

const std::vector<std::string> kMachine = {"--vram-cost=0"};

// Seed 1 with Up held dies at a score of 30; the name entry is up by 6 s, the prompt by 8 s.
std::string ScoringGame() {
    return "0 down Up\n3600 snap start\n3900 snap playing\n" + Tap(6000, "J") + Tap(6100, "O") +
           "6500 snap name\n" + Tap(6600, "Enter") + "8500 snap prompt\n" + Tap(8600, "N");
}

const char* kSnaps[] = {"start", "playing", "name", "prompt"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Records a run in a fresh folder, its snaps in snaps/ there; the seed goes with it unless the
// arguments bring one.
void Record(Recorded& r, const std::string& script, std::vector<std::string> args = {"--seed=1"}) {
    std::filesystem::create_directory(r.dir.File("snaps"));
    fizztest::RecordRun(r, script,
                        With(With(kMachine, args), {"--snapshot-dir=" + r.dir.File("snaps")}));
}

// Asks done every 10 ms for up to 30 s; whether it said yes.
bool Await(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return false;
}

std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
    std::string s = text;
    const std::size_t at = s.find(from);
    if (at == std::string::npos) return "";
    return s.replace(at, from.size(), to);
}

TEST(ReplayEndToEnd, AScriptedRunReplaysToTheSameSnapshotsAndLeavesThePlayersScoresAlone) {
    FIZZ_SKIP_WITHOUT_PNG();
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    const std::string recorded = ReadFileBytes(rec.replay());
    ASSERT_NE(recorded.find(" entry 3 1 30 \"jo\"\n"), std::string::npos) << recorded;
    EXPECT_FALSE(std::filesystem::exists(rec.replay() + ".part"));

    // Watched elsewhere, over a player's own scores, with the same script for its snaps: its
    // keys are live keys and go nowhere, or the name would be typed twice.
    TempDir watch;
    const std::string own(1500, '\x07');
    WriteFileBytes(watch.File("fizzlark.001"), own);
    std::filesystem::create_directory(watch.File("snaps"));
    const RunResult r = Replay(rec.replay(), watch.Path(), ScoringGame(),
                               {"--snapshot-dir=" + watch.File("snaps")});
    EXPECT_TRUE(Matched(r));
    EXPECT_EQ(r.stdoutText, rec.run.stdoutText);
    for (const char* snap : kSnaps) {
        const std::string want = ReadFileBytes(rec.dir.File("snaps/") + snap + ".png");
        ASSERT_FALSE(want.empty()) << snap;
        EXPECT_EQ(ReadFileBytes(watch.File("snaps/") + snap + ".png"), want) << snap;
    }
    EXPECT_EQ(ReadFileBytes(watch.File("fizzlark.001")), own);
    EXPECT_FALSE(std::filesystem::exists(watch.File("replays"))) << "watching keeps no replays";
}

std::string FinalScoreDigest(const std::string& text) {
    const std::size_t at = text.find("\nscore-file ", text.find("\noutcome\n"));
    return at == std::string::npos ? "" : text.substr(at + 12, 64);
}

TEST(ReplayEndToEnd, AnEditedReplayIsCaughtAtItsFirstDifference) {
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    const std::string text = ReadFileBytes(rec.replay());
    const std::string up = "0 @0 e0 48\n";  // Up goes down before the first read
    struct Case {
        const char* what;
        std::string edited;
        const char* says;
    };
    const Case cases[] = {
        {"Up pressed later", Edited(text, up, "5000 @0 e0 48\n"), "diverged at read "},
        {"Esc before the game", Edited(text, up, up + "3 @0 01\n"), "diverged at read "},
        {"another exit code",
         Edited(Edited(text, " exit 0 ", " exit 3 "), "\nexit 0\n", "\nexit 3\n"),
         "exit code 0; the recording's was 3"},
        {"another final score file", Edited(text, FinalScoreDigest(text), std::string(64, '0')),
         "the score file ends different"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.edited.empty()) << c.what;
        TempDir watch;
        WriteFileBytes(watch.File("r.replay"), c.edited);
        const RunResult r = Replay(watch.File("r.replay"), watch.Path());
        EXPECT_EQ(r.exitCode, 65) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText.find("matched"), std::string::npos) << c.what;
        EXPECT_NE(r.stderrText.find("replay diverged"), std::string::npos)
            << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << c.what << ": " << r.stderrText;
    }
}

TEST(ReplayEndToEnd, WhatCannotBePlayedIsRefusedBeforeAnythingRuns) {
    Recorded rec;
    Record(rec, "0 down Esc\n3800 down N\n");
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    const std::string text = ReadFileBytes(rec.replay());
    const std::string font = ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.003");
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> more;
        bool fontHere;
        const char* says;
    };
    const Case cases[] = {
        {"cut short", text.substr(0, text.size() / 2), {}, false, "cut short"},
        {"a picture",
         ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.002"),
         {},
         false,
         "not a fizzlark replay"},
        {"another version",
         Edited(text, "program 1.31", "program 1.30"),
         {},
         false,
         "recorded by fizzlark 1.30"},
        {"a font here", text, {}, true, "no font file fizzlark.003"},
        {"a seed", text, {"--seed=1"}, false, "--seed cannot be used with --replay"},
        {"a word", text, {"aargh!"}, false, "word cannot be used with --replay"},
        {"free memory",
         text,
         {"--free-memory=300000"},
         false,
         "--free-memory cannot be used with --replay"},
        {"a recording too", text, {"--record=x.replay"}, false, "cannot be used together"},
        {"no such start", text, {"--replay-from=1:75"}, false, "not game:N or a time"},
        {"a start past the end", text, {"--replay-from=9:00"}, false, "the replay is only 0:0"},
        {"no such game", text, {"--replay-from=game:2"}, false, "the replay has 1 game"},
        {"no such speed", text, {"--replay-speed=3"}, false, "not a speed (1/4"},
    };
    for (const Case& c : cases) {
        TempDir watch;
        WriteFileBytes(watch.File("r.replay"), c.file);
        if (c.fontHere) WriteFileBytes(watch.File("fizzlark.003"), font);
        const RunResult r = Replay(watch.File("r.replay"), watch.Path(), "", c.more);
        EXPECT_EQ(r.exitCode, 64) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << c.what << ": one line";
        EXPECT_EQ(r.stdoutText, "") << c.what << ": nothing may run";
        EXPECT_FALSE(std::filesystem::exists(watch.File("fizzlark.001"))) << c.what;
    }
}

TEST(ReplayEndToEnd, WatchingOptionsWithoutAReplayAreRefused) {
    for (const char* option : {"--replay-from=game:1", "--replay-speed=2"}) {
        TempDir dir;
        const RunResult r = fizztest::RunFizzlark({option}, "", dir.Path());
        EXPECT_EQ(r.exitCode, 64) << option << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("it needs --replay"), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stdoutText, "") << option << ": nothing may run";
    }
}

TEST(ReplayEndToEnd, AnotherOrMissingFontIsRefusedNamingTheFileComparedWith) {
    const std::string font = ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.003");
    Recorded rec;
    WriteFileBytes(rec.dir.File("fizzlark.003"), font);
    Record(rec, "0 down Esc\n3800 down N\n");
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    std::string other = font;
    other[65 * 16 + 8] ^= 0x18;  // one row of the A
    const struct {
        const char* what;
        std::optional<std::string> fontHere;
        const char* says;
        const char* after;
    } cases[] = {
        {"another font", other, "recorded with another font file than ", ""},
        {"no font", std::nullopt,
         "recorded with the font file fizzlark.003, which is missing here (", ")"},
    };
    for (const auto& c : cases) {
        TempDir watch;
        if (c.fontHere) WriteFileBytes(watch.File("fizzlark.003"), *c.fontHere);
        const RunResult r = Replay(rec.replay(), watch.Path());
        EXPECT_EQ(r.exitCode, 64) << c.what << ": " << r.stderrText;
        const std::string path =
            std::filesystem::canonical(watch.Path()).string() + "/fizzlark.003";
        EXPECT_NE(r.stderrText.find(c.says + path + c.after + "\n"), std::string::npos)
            << c.what << ": " << r.stderrText;
    }
}

TEST(ReplayEndToEnd, TheSummaryCountsOneGameInTheSingular) {
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    TempDir watch;
    const RunResult r = Replay(rec.replay(), watch.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.stderrText.find(" reads, 1 game)"), std::string::npos) << r.stderrText;
}

// A window's holds: the re-play passes over each, wherever it fell, and says which came in play
// (few reads since the game's last wait) for a board to refuse, by the rule the window holds by.
TEST(ReplayEndToEnd, AReplayPlaysOverItsHoldsAndSaysWhichCameInPlay) {
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    const std::string recorded =
        Edited(ReadFileBytes(rec.replay()), "\nrecorded headless ", "\nrecorded window ");
    ASSERT_FALSE(recorded.empty());
    // The event lines, as read and time: the game's end, the name's first key, N at the prompt.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
    std::vector<std::string> lines;
    for (std::size_t at = recorded.find("\nevents\n") + 8; recorded.compare(at, 8, "outcome\n");
         at = recorded.find('\n', at) + 1) {
        lines.push_back(recorded.substr(at, recorded.find('\n', at) - at));
        events.emplace_back(std::stoull(lines.back()),
                            std::stoull(recorded.substr(recorded.find(" @", at) + 2)));
    }
    ASSERT_GE(events.size(), 4u);
    ASSERT_NE(lines[1].find(" game-over "), std::string::npos) << recorded;
    ASSERT_NE(lines.back().find(" exit "), std::string::npos) << recorded;
    const auto play = std::make_pair(events[1].first / 2, events[1].second / 2);
    const auto name = events[2], prompt = events[events.size() - 3];
    const auto held = [&](std::vector<std::pair<std::uint64_t, std::uint64_t>> holds) {
        std::string text = recorded;
        std::sort(holds.begin(), holds.end());
        for (auto h = holds.rbegin(); h != holds.rend(); ++h) {
            std::size_t at = text.find("\nevents\n") + 8;
            while (text.compare(at, 8, "outcome\n") != 0 &&
                   std::stoull(text.substr(text.find(" @", at) + 2)) <= h->second)
                at = text.find('\n', at) + 1;
            text.insert(
                at, std::to_string(h->first) + " @" + std::to_string(h->second) + " hold 250000\n");
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string replay;
        std::string said;
    };
    const Case cases[] = {
        {"at the name and the prompt", held({name, prompt}), "replay holds: 2, none in play\n"},
        {"in play too", held({play, name, prompt}),
         "replay holds: 3, in play at reads " + std::to_string(play.first) + "\n"},
        // Never reached: not known to be outside play.
        {"past the last read", held({prompt, {events.back().first, prompt.second}}),
         "replay holds: 2, in play at reads " + std::to_string(events.back().first) + "\n"},
    };
    for (const Case& c : cases) {
        TempDir watch;
        WriteFileBytes(watch.File("held.replay"), c.replay);
        const RunResult r = Replay(watch.File("held.replay"), watch.Path());
        EXPECT_TRUE(Matched(r)) << c.what;
        EXPECT_NE(r.stderrText.find(c.said), std::string::npos) << c.what << ": " << r.stderrText;
    }
}

// Ways a run ends that the machine, not the game, decides: the window's close button (here the
// script's close) at a quit check, and --max-time at an event point.
TEST(ReplayEndToEnd, ARecordingThatCannotBeMadeIsRefusedAtStart) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    WriteFileBytes(dir.File("target"), "kept");
    std::filesystem::create_symlink(dir.File("target"), dir.File("link"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        const char* what;
        std::string file;
        const char* says;
    } cases[] = {
        {"no such folder", dir.File("none/r.replay"), "cannot write "},
        {"a folder", dir.File("folder"), "is a directory, not a regular file"},
        {"a FIFO", dir.File("fifo"), "is a FIFO, not a regular file"},
        {"a symbolic link", dir.File("link"), "is a symbolic link, not a regular file"},
        {"a socket", dir.File("socket"), "is a socket, not a regular file"},
        {"a device", "/dev/null", "is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunFizzlark({"--record=" + c.file}, "", dir.Path());
        EXPECT_EQ(r.exitCode, 64) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.stdoutText, "") << c.what << ": nothing may run";
    }
    ::close(sock);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "kept");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_FALSE(std::filesystem::exists("/dev/null.part"));
}

// The recording is written by ordinary writes: a second copy on the same name is refused, and
// the file cut to nothing under a running game costs the game nothing.
TEST(ReplayEndToEnd, ARecordingFileTakenOrTruncatedEndsNoGame) {
    Recorded rec;
    // Seed 1 dies and waits in the name entry; the time limit ends it.
    std::thread game([&] {
        Record(rec, "0 down Up\n5000 down J\n", {"--seed=1", "--max-time=600000"});
    });
    const std::string part = rec.replay() + ".part";
    ASSERT_TRUE(Await([&] { return ReadFileBytes(part).find(" 24\n") != std::string::npos; }))
        << "the recording never got to the name entry";
    const RunResult second = RunFizzlark({"--record=" + rec.replay()}, "", rec.dir.Path());
    EXPECT_EQ(second.exitCode, 64) << second.stderrText;
    EXPECT_NE(second.stderrText.find("another copy is recording to"), std::string::npos)
        << second.stderrText;
    ASSERT_EQ(::truncate(part.c_str(), 0), 0);
    game.join();
    EXPECT_EQ(rec.run.exitCode, 124) << rec.run.stderrText;
}

TEST(ReplayEndToEnd, RunsEndedByACloseOrTheTimeLimitReplayToTheirEnd) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {"closed on the start screen", "3700 close\n", {"--seed=4"}, 0},
        {"closed while playing", "3500 down Up\n4123.456 close\n", {"--seed=4"}, 0},
        {"closed in the name entry", "0 down Up\n6200 close\n", {"--seed=1"}, 0},
        {"the time limit while playing", "3500 down Left\n", {"--seed=4", "--max-time=4321"}, 124},
    };
    for (const Case& c : cases) {
        Recorded rec;
        Record(rec, c.script, c.args);
        ASSERT_EQ(rec.run.exitCode, c.code) << c.what << ": " << rec.run.stderrText;
        TempDir watch;
        const RunResult r = Replay(rec.replay(), watch.Path());
        EXPECT_TRUE(Matched(r)) << c.what;
        EXPECT_EQ(r.stdoutText, rec.run.stdoutText) << c.what;
    }
}

// The fizzlark process running in dir, or 0.
pid_t GameIn(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path() / "cwd", ec) == std::filesystem::path(dir) &&
            std::filesystem::read_symlink(e.path() / "exe", ec).filename() == "fizzlark")
            return static_cast<pid_t>(std::stol(e.path().filename().string()));
    }
    return 0;
}

TEST(ReplayEndToEnd, ATopTenGameKeepsAReplayThatPlaysBack) {
    TempDir dir;
    const RunResult run = RunFizzlark(With(kMachine, {"--seed=1"}), ScoringGame(), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    const std::vector<std::string> kept = KeptReplays(dir);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("speed03-place01-score00030-")) << kept[0];
    EXPECT_TRUE(kept[0].ends_with(".replay")) << kept[0];

    TempDir watch;
    const RunResult r = Replay(dir.File("replays/" + kept[0]), watch.Path());
    EXPECT_TRUE(Matched(r));
}

// The kept replay is the run up to its game's entry, on disk as soon as that is saved: the
// program killed later, at the next prompt, has it whole.
TEST(ReplayEndToEnd, AKeptReplayHoldsItsGameAndIsWrittenWhenTheEntryIsSaved) {
    TempDir dir;
    RunResult run;
    // Y plays again; the second game ends without a place and the prompt waits out the time limit.
    const std::string script = "0 down Up\n" + Tap(6000, "J") + Tap(6600, "Enter") + Tap(8600, "Y");
    std::thread game([&] {
        run = RunFizzlark(With(kMachine, {"--seed=1", "--max-time=600000"}), script, dir.Path());
    });
    std::vector<std::string> kept;  // the finished replay, not the file it is written as
    Await([&] {
        kept = KeptReplays(dir);
        return !kept.empty() && kept[0].ends_with(".replay");
    });
    ::usleep(200000);
    const pid_t pid = GameIn(dir.Path());
    if (pid != 0) ::kill(pid, SIGKILL);
    game.join();
    ASSERT_EQ(kept.size(), 1u) << "no replay kept while the program runs";
    ASSERT_NE(pid, 0);
    ASSERT_EQ(run.exitCode, 128 + SIGKILL) << run.stderrText;
    ASSERT_EQ(KeptReplays(dir), kept) << "one replay, and no temporary file beside it";
    const std::string text = ReadFileBytes(dir.File("replays/" + kept[0]));
    EXPECT_NE(text.find(" entry 3 1 30 \"j\"\noutcome\nkept-game 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 15\n"), std::string::npos)
        << "the Y of the next game is not in it: " << text;

    TempDir watch;
    const RunResult r = Replay(dir.File("replays/" + kept[0]), watch.Path());
    EXPECT_TRUE(Matched(r));
    EXPECT_NE(r.stderrText.find("up to the kept game's entry"), std::string::npos) << r.stderrText;
}

// Eight copies in one game directory at once: each saves its own entry among the others', and
// each keeps a replay that names its own entry and plays back to the same table it saved.
TEST(ReplayEndToEnd, EightCopiesAtOnceKeepEightEntriesAndEightMatchingReplays) {
    TempDir dir;
    const std::string names = "abcdefgh";
    std::vector<RunResult> runs(names.size());
    std::vector<std::thread> copies;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string key(1, static_cast<char>(names[i] - 'a' + 'A'));
        const std::string script =
            "0 down Up\n" + Tap(6000, key) + Tap(6600, "Enter") + Tap(8600, "N");
        copies.emplace_back([&, i, script] {
            runs[i] = RunFizzlark(With(kMachine, {"--seed=1"}), script, dir.Path());
        });
    }
    for (std::thread& t : copies) t.join();
    for (const RunResult& r : runs) ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    const std::string table = ReadFileBytes(dir.File("fizzlark.001"));
    ASSERT_EQ(table.size(), 1500u);
    std::string saved;
    for (int place = 0; place < 10; ++place) {
        const std::size_t at = static_cast<std::size_t>(place) * 150 + 2 * 15;  // speed 3
        if (table[at] == 1) saved += table[at + 1];
    }
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, names) << "every copy's entry is in the table";

    const std::vector<std::string> kept = KeptReplays(dir);
    ASSERT_EQ(kept.size(), names.size());
    std::string named;
    for (const std::string& name : kept) {
        const std::string text = ReadFileBytes(dir.File("replays/" + name));
        const std::size_t at = text.find(" entry 3 ");
        ASSERT_NE(at, std::string::npos) << name;
        named += text[text.find('"', at) + 1];
        TempDir watch;
        const RunResult r = Replay(dir.File("replays/" + name), watch.Path());
        EXPECT_TRUE(Matched(r)) << name << "\n" << text;
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, names) << "each replay names its own copy's entry";
}

TEST(ReplayEndToEnd, TheClockSeedTheWordAndTheStartingScoresTravelWithTheReplay) {
    std::string scores(1500, '\0');
    scores[30 + 13] = 25;  // speed 3's first place holds 25: the 30 takes it and pushes it down
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> args;
        bool scoreFile;
        const char* line;
    };
    const Case cases[] = {
        {"a seed from the clock and the word",
         "0 down Esc\n3800 down N\n",
         {"AaRgH!"},
         false,
         "\nword \"AaRgH!\"\n"},
        {"the scores at start", ScoringGame(), {"--seed=1"}, true, " entry 3 1 30 \"jo\"\n"},
    };
    for (const Case& c : cases) {
        Recorded rec;
        if (c.scoreFile) WriteFileBytes(rec.dir.File("fizzlark.001"), scores);
        Record(rec, c.script, c.args);
        ASSERT_EQ(rec.run.exitCode, 0) << c.what << ": " << rec.run.stderrText;
        const std::string text = ReadFileBytes(rec.replay());
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find("\nscore-file 1500\n") != std::string::npos, c.scoreFile) << c.what;

        TempDir watch;
        const RunResult r = Replay(rec.replay(), watch.Path());
        EXPECT_TRUE(Matched(r)) << c.what;
        EXPECT_EQ(r.stdoutText, rec.run.stdoutText) << c.what;
        EXPECT_FALSE(std::filesystem::exists(watch.File("fizzlark.001"))) << c.what;
    }
}

TEST(ReplayEndToEnd, AnotherPictureIsAWarningAMissingOneARefusal) {
    const std::string picture = ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.002");
    ASSERT_GT(picture.size(), 1000u);
    Recorded rec;
    WriteFileBytes(rec.dir.File("fizzlark.002"), picture);
    Record(rec, "4500 down Space\n4600 up Space\n" + Tap(9000, "Esc") + "10500 down N\n");
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;

    TempDir other;
    std::string changed = picture;
    changed[200] = static_cast<char>(changed[200] ^ 1);  // one pixel of the picture's data
    WriteFileBytes(other.File("fizzlark.002"), changed);
    const RunResult r = Replay(rec.replay(), other.Path());
    EXPECT_TRUE(Matched(r));
    EXPECT_NE(r.stderrText.find("another start-up picture"), std::string::npos) << r.stderrText;

    TempDir none;
    const RunResult refused = Replay(rec.replay(), none.Path());
    EXPECT_EQ(refused.exitCode, 64) << refused.stderrText;
    EXPECT_NE(refused.stderrText.find("missing here"), std::string::npos) << refused.stderrText;
}

// A run killed outright: everything recorded before the kill is in FILE.part, FILE is not made,
// and the cut-short file is refused, not half played.
TEST(ReplayEndToEnd, AKilledRunKeepsWhatItRecorded) {
    Recorded rec;
    // Seed 1 dies and waits in the name entry: its loop reads keys for the rest of the 600 s.
    std::thread game([&] {
        Record(rec, "0 down Up\n5000 down J\n", {"--seed=1", "--max-time=600000"});
    });
    const std::string part = rec.replay() + ".part";
    pid_t pid = 0;
    Await([&] {
        if (ReadFileBytes(part).find(" 24\n") != std::string::npos)
            pid = GameIn(rec.dir.Path());  // J went down
        return pid != 0;
    });
    ASSERT_NE(pid, 0) << "the recording never got to the name entry";
    ::kill(pid, SIGKILL);
    game.join();
    EXPECT_EQ(rec.run.exitCode, 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(rec.replay()));
    const std::string kept = ReadFileBytes(part);
    for (const char* line :
         {"fizzlark-replay 2\n", "\nseed 1\n", "\nevents\n0 @0 e0 48\n", " game-over ", " 24\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line;

    TempDir watch;
    const RunResult r = Replay(part, watch.Path());
    EXPECT_EQ(r.exitCode, 64) << r.stderrText;
    EXPECT_NE(r.stderrText.find("cut short"), std::string::npos) << r.stderrText;
}

// A hung-up terminal ends the run the way SIGTERM and the close button do: the recording is
// finished and plays back, the top-ten replay of the session is kept.
TEST(ReplayEndToEnd, SighupEndsTheRunLikeAQuitAndKeepsWhatWasRecorded) {
    Recorded rec;
    // After the entry the prompt waits out the time limit.
    const std::string script = "0 down Up\n" + Tap(6000, "J") + Tap(6600, "Enter");
    std::thread game([&] { Record(rec, script, {"--seed=1", "--max-time=600000"}); });
    pid_t pid = 0;
    Await([&] {
        const std::vector<std::string> kept = KeptReplays(rec.dir);
        if (!kept.empty() && kept[0].ends_with(".replay")) pid = GameIn(rec.dir.Path());
        return pid != 0;
    });
    if (pid != 0) ::kill(pid, SIGHUP);
    game.join();
    ASSERT_NE(pid, 0) << "the game never kept its replay";
    EXPECT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    EXPECT_FALSE(std::filesystem::exists(rec.replay() + ".part"));
    const std::string text = ReadFileBytes(rec.replay());
    EXPECT_NE(text.find(" quit 1\n"), std::string::npos) << text;
    TempDir watch;
    const RunResult r = Replay(rec.replay(), watch.Path());
    EXPECT_TRUE(Matched(r));
}

// A run that goes on where its recording ended (here its last key taken out, the prompt waiting
// for ever) ends as diverged soon after the recording's own end, not at a far-off read number.
TEST(ReplayEndToEnd, ARunGoingOnPastTheRecordingsEndDiverges) {
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    std::string text = ReadFileBytes(rec.replay());
    const std::size_t n = text.find(" 31\n");  // N answers the prompt
    ASSERT_NE(n, std::string::npos) << text;
    const std::size_t start = text.rfind('\n', n) + 1;
    text.erase(start, n + 4 - start);
    const std::size_t exit = text.find(" exit 0 ");
    const std::size_t exitStart = text.rfind('\n', exit) + 1;
    const std::size_t at = text.find(" @", exitStart);
    const std::uint64_t timeUs = std::stoull(text.substr(at + 2, exit - at - 2));
    text.replace(exitStart, at - exitStart,
                 std::to_string(timeUs * 16));  // as far as the format lets it
    TempDir watch;
    WriteFileBytes(watch.File("r.replay"), text);
    const RunResult r = Replay(watch.File("r.replay"), watch.Path());
    EXPECT_EQ(r.exitCode, 65) << r.stderrText;
    EXPECT_NE(r.stderrText.find("long past the recording's end"), std::string::npos)
        << r.stderrText;
}

// What a replay brings into a message reaches the terminal without its control bytes, C1 too.
TEST(ReplayEndToEnd, ControlBytesFromAReplayAreShownAsQuestionMarks) {
    Recorded rec;
    Record(rec, "0 down Esc\n3800 down N\n");
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    TempDir watch;
    WriteFileBytes(watch.File("r.replay"), Edited(ReadFileBytes(rec.replay()), "program 1.31",
                                                  "program 1.31\x9b\x31m\x85"));
    const RunResult r = Replay(watch.File("r.replay"), watch.Path());
    EXPECT_EQ(r.exitCode, 64) << r.stderrText;
    EXPECT_NE(r.stderrText.find("recorded by fizzlark 1.31?1m?;"), std::string::npos)
        << r.stderrText;
    for (const char c : r.stderrText)
        EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x7F &&
                     static_cast<unsigned char>(c) <= 0x9F);
}

// What a killed run leaves is found by the next one: only our names, only our own, only where
// its process is gone. And no run needs a usable TMPDIR: without --record none at all, and a
// replay's own folder goes elsewhere when TMPDIR cannot take it.
TEST(ReplayEndToEnd, LeftoversOfKilledRunsGoAndNoTemporaryFolderIsNeeded) {
    Recorded rec;
    Record(rec, ScoringGame());
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;

    TempDir tmp;
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadPid = std::to_string(dead), livePid = std::to_string(::getpid());
    const std::vector<std::string> gone = {"fizzlark-replay-" + deadPid + "-aB3dE9"};
    const std::vector<std::string> kept = {"fizzlark-replay-" + livePid + "-aB3dE9",
                                           "fizzlark-replay-x-aB3dE9", "other-" + deadPid};
    for (const auto& name : gone) std::filesystem::create_directories(tmp.File(name + "/inside"));
    for (const auto& name : kept) std::filesystem::create_directories(tmp.File(name));
    TempDir watch;
    RunResult r = RunFizzlark({"--vram-cost=0", "--replay=" + rec.replay()}, "", watch.Path(),
                              {"TMPDIR=" + tmp.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(tmp.File(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(tmp.File(name))) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 3)
        << "nothing of this run stays";

    // A TMPDIR that is no folder: the game plays, records, keeps and replays all the same.
    TempDir dir;
    const std::string staleSave = ".fizzlark-" + deadPid + "-1a2b-0.tmp";
    std::filesystem::create_directory(dir.File("replays"));
    WriteFileBytes(dir.File("replays/" + staleSave), "half");
    const std::vector<std::string> noTmp = {"TMPDIR=" + dir.File("none")};
    r = RunFizzlark(With(kMachine, {"--seed=1"}), ScoringGame(), dir.Path(), noTmp);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> left = KeptReplays(dir);
    ASSERT_EQ(left.size(), 1u) << "the stale save's file is gone, the game's replay kept";
    EXPECT_TRUE(left[0].ends_with(".replay")) << left[0];
    r = RunFizzlark({"--vram-cost=0", "--replay=" + dir.File("replays/" + left[0])}, "",
                    watch.Path(), noTmp);
    EXPECT_TRUE(Matched(r));
}

// A full disk while recording is named as such; the game goes on to its end.
TEST(ReplayEndToEnd, AFullDiskWhileRecordingIsNamedAndTheGameGoesOn) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    for (const char* error : {"28", "122"}) {  // no space, no quota left
        TempDir dir;
        const RunResult r = RunFizzlark(
            With(kMachine, {"--seed=1", "--record=" + dir.File("r.replay")}), ScoringGame(),
            dir.Path(),
            {"LD_PRELOAD=" FIZZ_SHIM, std::string("FIZZ_FAULT=write:3:") + error + ":r.replay.part",
             "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_NE(
            r.stderrText.find("failed: the disk is full, or the quota used up; the game goes on"),
            std::string::npos)
            << r.stderrText;
        EXPECT_NE(r.stderrText.find("not finished (the disk is full, or the quota used up); what "
                                    "was recorded is in"),
                  std::string::npos)
            << r.stderrText;
    }
}

}  // namespace
