// SPDX-License-Identifier: MIT
// The --record file against what stands in its way: the run's own files, a FILE.part that is not
// this run's, a console nobody reads, a full disk, no display, a hard exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/build_features.h"
#include "support/replay_runs.h"
#include "support/run_fizzlark.h"

namespace {

using fizztest::KeptReplays;
using fizztest::Matched;
using fizztest::ReadFileBytes;
using fizztest::Replay;
using fizztest::RunFizzlark;
using fizztest::RunResult;
using fizztest::Tap;
using fizztest::TempDir;
using fizztest::WriteFileBytes;

// Seed 1 with Up held dies at a score of 30: "j" goes into the top ten, N ends the run (exit 0).
const std::vector<std::string> kScoring = {"--seed=1", "--vram-cost=0"};
std::string ScoringGame() {
    return "0 down Up\n" + Tap(6000, "J") + Tap(6600, "Enter") + Tap(8600, "N");
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> Preload(const std::string& setting) {
    return {"LD_PRELOAD=" FIZZ_SHIM, setting, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// The game's own files, and any other the run reads or has open, are never a recording's
// target: the run is refused before it starts, and the file stays as it was. A score file
// longer than the table is one of them too, and stays the length it is.
TEST(RecordFileEndToEnd, ANameThatIsAFileOfTheRunIsRefusedAtStart) {
    TempDir dir;
    const std::string table(1600, '\x01');  // longer than 1,500: read up to the table's end
    WriteFileBytes(dir.File("fizzlark.001"), table);
    WriteFileBytes(dir.File("keys.txt"), "0 down Esc\n");
    WriteFileBytes(dir.File("s.cfg"), "");
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("here"));
    ASSERT_EQ(::link(dir.File("fizzlark.001").c_str(), dir.File("scores.replay").c_str()), 0);
    WriteFileBytes(dir.File("fizzlark.002"), "not a picture");
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"the score file", {"--record=fizzlark.001"}, "fizzlark.001 is the game's score file"},
        {"the score file by a path", {"--record=sub/../fizzlark.001"}, "the game's score file"},
        {"the score file through a linked folder",
         {"--record=here/fizzlark.001"},
         "the game's score file"},
        {"another name of the score file", {"--record=scores.replay"}, "the game's score file"},
        {"the start-up picture",
         {"--record=" + dir.File("fizzlark.002")},
         "the game's start-up picture"},
        {"the font, not there yet", {"--record=fizzlark.003"}, "the game's font file"},
        {"the script", {"--script=keys.txt", "--record=keys.txt"}, "the --script file"},
        {"the script as FILE.part",
         {"--script=keys.txt.part", "--record=keys.txt"},
         "keys.txt.part is the --script file"},
        {"the settings file", {"--config=s.cfg", "--record=s.cfg"}, "the settings file"},
    };
    WriteFileBytes(dir.File("keys.txt.part"), "0 down Esc\n");
    for (const auto& c : cases) {
        const RunResult r = RunFizzlark(c.args, "", dir.Path());
        EXPECT_EQ(r.exitCode, 64) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("a replay is never written over a file the run uses"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(r.stdoutText, "") << c.what << ": nothing may run";
    }
    EXPECT_EQ(ReadFileBytes(dir.File("fizzlark.001")), table);
    EXPECT_EQ(ReadFileBytes(dir.File("keys.txt")), "0 down Esc\n");
    EXPECT_EQ(ReadFileBytes(dir.File("keys.txt.part")), "0 down Esc\n");
    EXPECT_EQ(ReadFileBytes(dir.File("s.cfg")), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("fizzlark.003")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fizzlark.001.part")));

    // A recording elsewhere is no trouble: the long file is read to its table and left as it is.
    const RunResult r =
        RunFizzlark({"--record=" + dir.File("sub/r.replay"), "--max-time=100"}, "", dir.Path());
    EXPECT_EQ(r.exitCode, 124) << r.stderrText;
    EXPECT_EQ(ReadFileBytes(dir.File("fizzlark.001")), table);
}

// FILE.part is made new by the run that records: one left by a run of ours that was killed
// goes, anything else stays as it is and the run is refused. FILE itself keeps its mode, and one
// made read-only is not replaced.
TEST(RecordFileEndToEnd, FilePartIsMadeNewAndNothingElseIsWrittenThrough) {
    TempDir dir;
    WriteFileBytes(dir.File("victim.txt"), "someone's");
    ASSERT_EQ(::link(dir.File("victim.txt").c_str(), dir.File("linked.replay.part").c_str()), 0);
    WriteFileBytes(dir.File("theirs.replay.part"), "planted");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.File("theirs.replay.part").c_str(), 65534, 65534), 0);
    }
    WriteFileBytes(dir.File("kept.replay"), "an earlier recording");
    ::chmod(dir.File("kept.replay").c_str(), 0444);
    const struct {
        const char* what;
        std::string name;
        const char* says;
        bool needsRoot;
    } refused[] = {
        {"a hard link", "linked.replay", "linked.replay.part has another name (a hard link)",
         false},
        {"another user's", "theirs.replay", "theirs.replay.part belongs to another user", true},
        {"a read-only target", "kept.replay", "kept.replay is read-only", false},
    };
    for (const auto& c : refused) {
        if (c.needsRoot && !root) continue;  // only root can give a file to another user
        const RunResult r = RunFizzlark({"--record=" + c.name}, "", dir.Path());
        EXPECT_EQ(r.exitCode, 64) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << c.what << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("; it is left as it is"), std::string::npos) << c.what;
        EXPECT_EQ(r.stdoutText, "") << c.what << ": nothing may run";
    }
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "someone's");
    EXPECT_EQ(ReadFileBytes(dir.File("theirs.replay.part")), "planted");
    EXPECT_EQ(ReadFileBytes(dir.File("kept.replay")), "an earlier recording");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("kept.replay").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Our own leftover of a killed run is no one else's: it goes, and the new recording is whole.
    WriteFileBytes(dir.File("mine.replay.part"), "a killed run's half");
    WriteFileBytes(dir.File("mine.replay"), "the one before");
    ::chmod(dir.File("mine.replay").c_str(), 0600);
    const RunResult r =
        RunFizzlark(With(kScoring, {"--record=mine.replay"}), ScoringGame(), dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir.File("mine.replay.part")));
    ASSERT_EQ(::stat(dir.File("mine.replay").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the recording it replaced kept its mode";
    TempDir watch;
    EXPECT_TRUE(Matched(Replay(dir.File("mine.replay"), watch.Path())));
}

// Runs the binary headless with its stdout a pipe whose reader is gone; stderr to a file.
int RunIntoClosedPipe(const std::vector<std::string>& args, const TempDir& dir) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    ::close(out[0]);
    const std::string err = dir.File("stderr.txt");
    const pid_t child = ::fork();
    if (child == 0) {
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errFd < 0 || ::dup2(out[1], 1) < 0 || ::dup2(errFd, 2) < 0 ||
            ::chdir(dir.Path().c_str()) != 0)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
        std::vector<std::string> all = {FIZZ_BINARY, "--headless"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    int status = 0;
    for (int i = 0; i < 6000; ++i) {  // up to a minute
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// `fizzlark --record=p.replay | head -n 7`: the console's reader gone is nobody reading it.
TEST(RecordFileEndToEnd, AConsoleNobodyReadsEndsNoRunAndTheRecordingIsWhole) {
    TempDir dir;
    WriteFileBytes(dir.File("keys.txt"), ScoringGame());
    const int code =
        RunIntoClosedPipe(With(kScoring, {"--script=keys.txt", "--record=p.replay"}), dir);
    EXPECT_EQ(code, 0) << ReadFileBytes(dir.File("stderr.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("p.replay.part")));
    TempDir watch;
    EXPECT_TRUE(Matched(Replay(dir.File("p.replay"), watch.Path())));
    EXPECT_EQ(KeptReplays(dir).size(), 1u);
}

// With the recording's disk full, stderr says so at the write and at the end; the games'
// replays are still kept in the game directory, and play back.
TEST(RecordFileEndToEnd, AFullRecordingDiskKeepsTheGamesReplaysAndNamesTheCause) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    for (const char* nth : {"1", "3"}) {  // the header's write, a later one
        TempDir dir;
        const RunResult r = RunFizzlark(
            With(kScoring, {"--record=" + dir.File("r.replay")}), ScoringGame(), dir.Path(),
            Preload(std::string("FIZZ_FAULT=write:") + nth + ":28:r.replay.part"));
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_NE(r.stderrText.find("not finished (the disk is full, or the quota used up); what "
                                    "was recorded is in " +
                                    dir.File("r.replay.part")),
                  std::string::npos)
            << r.stderrText;
        EXPECT_EQ(r.stderrText.find("1 MiB"), std::string::npos) << r.stderrText;
        const std::vector<std::string> kept = KeptReplays(dir);
        ASSERT_EQ(kept.size(), 1u) << nth << ": " << r.stderrText;
        TempDir watch;
        EXPECT_TRUE(Matched(Replay(dir.File("replays/" + kept[0]), watch.Path()))) << nth;
    }
}

// No display: the window's exit, 69, with --replay as without it, no verdict on the replay,
// and --record neither replaces the recording there nor leaves a FILE.part.
TEST(RecordFileEndToEnd, NoDisplayIsExit69WithNoVerdictAndNoRecording) {
    FIZZ_SKIP_WITHOUT_WINDOW();
    fizztest::Recorded rec;
    fizztest::RecordRun(rec, "0 down Esc\n3800 down N\n", {"--vram-cost=0"});
    ASSERT_EQ(rec.run.exitCode, 0) << rec.run.stderrText;
    WriteFileBytes(rec.dir.File("old.replay"), "the one before");
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const std::string& option :
         {"--replay=" + rec.replay(), std::string("--record=old.replay")}) {
        const RunResult r =
            fizztest::RunProgram(FIZZ_BINARY, {"--game-dir=.", option}, rec.dir.Path(), noDisplay);
        EXPECT_EQ(r.exitCode, 69) << option << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find("cannot open a window"), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stderrText.find("replay "), std::string::npos)
            << option << ": " << r.stderrText;
    }
    EXPECT_EQ(ReadFileBytes(rec.dir.File("old.replay")), "the one before");
    EXPECT_FALSE(std::filesystem::exists(rec.dir.File("old.replay.part")));
}

// A second Ctrl+C ends the run at once (130): what it recorded stays in FILE.part, and stderr
// says where.
TEST(RecordFileEndToEnd, TheHardExitNamesTheUnfinishedRecording) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    // The two SIGINTs come as the game opens its start-up picture.
    const RunResult r = RunFizzlark(With(kScoring, {"--record=r.replay"}), "0 down Up\n",
                                    dir.Path(), Preload("FIZZ_INTERRUPT=open:fizzlark.002"));
    EXPECT_EQ(r.exitCode, 130) << r.stderrText;
    EXPECT_NE(r.stderrText.find("fizzlark: --record=r.replay: not finished (interrupted twice); "
                                "what was recorded is in r.replay.part\n"),
              std::string::npos)
        << r.stderrText;
    EXPECT_TRUE(std::filesystem::exists(dir.File("r.replay.part")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.replay")));
}

// A new replays/ folder is synced into the game directory, as the score file is: a crash after
// the save keeps the folder, and the replay in it.
TEST(RecordFileEndToEnd, ANewReplaysFolderIsSyncedIntoItsParent) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    const std::string trace = dir.File("trace.txt");
    const RunResult r =
        RunFizzlark(kScoring, ScoringGame(), dir.Path(), Preload("FIZZ_TRACE=" + trace));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string calls = ReadFileBytes(trace);
    const std::string game = std::filesystem::canonical(dir.Path()).string();
    const std::size_t made = calls.find(" mkdir " + game + "/replays\n");
    ASSERT_NE(made, std::string::npos) << calls;
    EXPECT_NE(calls.find(" fsync " + game + "\n", made), std::string::npos) << calls.substr(made);
}

}  // namespace
