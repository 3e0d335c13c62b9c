// SPDX-License-Identifier: MIT
// The score file under real faults: failed calls injected into the real binary, special files,
// damaged files, two copies at once, a lock that is held, a hard exit in the middle of a save.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "e2e.h"
#include "support/build_features.h"

namespace e2e {
namespace {

// Seed 1 scores 30; the name "A" is typed, the prompt is answered with N: one save, exit 0.
constexpr std::uint64_t kSeed = 1;
const std::string kSaveScript =
    "0 down Up\n6000 down A\n6040 up A\n6200 down Enter\n6240 up Enter\n7900 snap prompt\n"
    "8000 down N\n8040 up N\n";

std::string OldTable() {
    std::string t(1500, '\0');
    for (int place = 0; place < 10; ++place) {  // speed 3: scores 100, 90, .. 10 named "Old"
        const std::size_t at = static_cast<std::size_t>(place) * 150 + 2 * 15;
        t[at] = 3;
        t.replace(at + 1, 3, "Old");
        t[at + 13] = static_cast<char>(100 - 10 * place);
    }
    return t;
}

std::size_t TempFiles(const TempDir& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        n += e.path().filename().string().starts_with(".fizzlark-");
    return n;
}

std::vector<std::string> Fault(const std::string& fault) {
    return {"LD_PRELOAD=" FIZZ_SHIM, "FIZZ_FAULT=" + fault,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// A call of the file layer fails for real; the error's number, text and the full path are on
// stderr and on the console, the exit code follows the rule, and the old table is whole.
TEST(ScoreFileEndToEnd, FailedCallsStopWithTheirErrorAndLeaveTheTableWhole) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    const struct {
        const char* what;
        std::string fault;
        int exit;
        const char* message;
    } cases[] = {
        {"temp file: no inodes", "open:1:28:.fizzlark-", 101, "101 (the disk is full"},
        {"temp file: quota", "open:1:122:.fizzlark-", 101, "101 (the disk is full"},
        {"write: disk full", "write:1:28:.fizzlark-", 101, "101 (the disk is full"},
        {"write: quota", "write:1:122:.fizzlark-", 101, "101 (the disk is full"},
        {"sync", "fsync:1:5:.fizzlark-", 5, "5 (Input/output error)"},
        {"rename", "rename:1:18:fizzlark.001", 18, "18 (Invalid cross-device link)"},
        {"mode: EPERM is not exit 1", "fchmod:1:1:.fizzlark-", 103, "1 (Operation not permitted)"},
        {"start-up open: EMFILE", "open:1:24:fizzlark.001", 24, "24 (Too many open files)"},
        {"start-up open: EIO", "open:1:5:fizzlark.001", 5, "5 (Input/output error)"},
        {"start-up open: EACCES", "open:1:13:fizzlark.001", 13, "13 (Permission denied)"},
        {"start-up open: ENOMEM is not exit 12", "open:1:12:fizzlark.001", 103,
         "12 (Cannot allocate memory)"},
        {"lock", "flock:1:5:fizzlark.001", 5, "5 (Input/output error)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
        const RunResult r = RunFizzlark(Args(kSeed), kSaveScript, dir.Path(), Fault(c.fault));
        EXPECT_EQ(r.exitCode, c.exit) << c.what << "\n" << r.stderrText;
        const std::string line = std::string("Fatal error ") + c.message;
        EXPECT_NE(r.stderrText.find("fizzlark: " + line), std::string::npos) << c.what << "\n"
                                                                             << r.stderrText;
        EXPECT_NE(
            r.stderrText.find(") on " + dir.File("fizzlark.001") + ": the game cannot go on."),
            std::string::npos)
            << c.what << "\n"
            << r.stderrText;
        EXPECT_NE(r.stdoutText.find(line), std::string::npos) << c.what << ": the console line";
        EXPECT_EQ(r.stdoutText.find("New created"), std::string::npos) << c.what;
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), OldTable()) << c.what;
        EXPECT_EQ(TempFiles(dir), 0u) << c.what;
    }
}

// The first run makes the file whole or not at all: never the 0-byte file that ended every
// later game with error 100.
TEST(ScoreFileEndToEnd, FailedFirstRunCreationLeavesNoFile) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    const struct {
        std::string fault;
        int exit;
    } cases[] = {
        {"open:1:28:.fizzlark-", 101},
        {"write:1:28:.fizzlark-", 101},
        {"fsync:1:5:.fizzlark-", 5},
        {"renameat2:1:5:fizzlark.001", 5},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const RunResult r = RunFizzlark(Args(kSeed), "0 down Esc\n", dir.Path(), Fault(c.fault));
        EXPECT_EQ(r.exitCode, c.exit) << c.fault << "\n" << r.stderrText;
        EXPECT_FALSE(std::filesystem::exists(dir.File("fizzlark.001"))) << c.fault;
        EXPECT_EQ(TempFiles(dir), 0u) << c.fault;
        const RunResult again =
            RunFizzlark(Args(kSeed), "0 down Esc\n2000 down Alt\n2000 down X\n", dir.Path());
        EXPECT_NE(again.stdoutText.find("not found. New created."), std::string::npos) << c.fault;
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), std::string(1500, '\0'))
            << c.fault;
    }
}

// Where a file belongs and something else is, the program says so at start-up, before a game
// is played and lost, and leaves the thing alone.
TEST(ScoreFileEndToEnd, SpecialFilesAsTheScoreFileAreFoundAtStartUp) {
    const struct {
        const char* what;
        int exit;
        const char* message;
    } cases[] = {
        {"directory", EISDIR, "21 (Is a directory)"},
        {"/dev/null", 102, "102 (not a regular file)"},
        {"fifo", 102, "102 (not a regular file)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string what = c.what;
        if (what == "directory") std::filesystem::create_directory(dir.File("fizzlark.001"));
        if (what == "/dev/null")
            std::filesystem::create_symlink("/dev/null", dir.File("fizzlark.001"));
        if (what == "fifo") {
            ASSERT_EQ(::mkfifo(dir.File("fizzlark.001").c_str(), 0644), 0);
        }
        const RunResult r = RunFizzlark(Args(kSeed), kSaveScript, dir.Path());
        EXPECT_EQ(r.exitCode, c.exit) << what << "\n" << r.stderrText;
        EXPECT_NE(r.stdoutText.find(std::string("Top 10 data...Fatal error ") + c.message),
                  std::string::npos)
            << what << "\n"
            << r.stdoutText;
        EXPECT_FALSE(std::filesystem::exists(dir.File("prompt.png")))
            << what << ": a game was played";
        struct stat st {};
        ASSERT_EQ(::stat(dir.File("fizzlark.001").c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << what;
    }
}

// A damaged file says what is wrong and what to do, and keeps the exit code 100 it always had.
TEST(ScoreFileEndToEnd, WrongSizeFileSaysWhatToDo) {
    for (std::size_t size : {0u, 1499u}) {
        TempDir dir;
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(size, '\0')));
        const RunResult r = RunFizzlark(Args(kSeed), kSaveScript, dir.Path());
        EXPECT_EQ(r.exitCode, 100) << r.stderrText;
        const std::string line =
            "Fatal error 100 (the file holds " + std::to_string(size) +
            " bytes, not 1500; move it away and a new one is made at the next start) on " +
            dir.File("fizzlark.001");
        EXPECT_NE(r.stderrText.find(line), std::string::npos) << r.stderrText;
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")).size(), size);
    }
}

// Shared score files: when the folder takes no new file, or the owner cannot be given to one,
// the file is rewritten in place under the lock, and keeps what it is (inode, owner, links).
TEST(ScoreFileEndToEnd, SaveRewritesInPlaceWhereAReplacementWouldNotBeTheSameFile) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    const struct {
        const char* what;
        std::string fault;
        bool foreignOwner;
    } cases[] = {
        {"folder not writable", "open:1:13:.fizzlark-", false},
        {"owner cannot be kept", "fchown:1:1:.fizzlark-", true},
    };
    for (const auto& c : cases) {
        if (c.foreignOwner && geteuid() != 0) continue;  // only root can make a file another's
        TempDir dir;
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
        if (c.foreignOwner) {
            ASSERT_EQ(::chown(dir.File("fizzlark.001").c_str(), 1234, 1234), 0);
        }
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(dir.File("fizzlark.001").c_str(), &before), 0);
        const RunResult r = RunFizzlark(Args(kSeed), kSaveScript, dir.Path(), Fault(c.fault));
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.stderrText;
        ASSERT_EQ(::stat(dir.File("fizzlark.001").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        game::TopTenTable t;
        const std::string bytes = fizztest::ReadFileBytes(dir.File("fizzlark.001"));
        ASSERT_EQ(bytes.size(), 1500u);
        std::copy(bytes.begin(), bytes.end(), t.bytes.begin());
        EXPECT_EQ(game::GetEntry(t, 8, 2).Score, 30) << c.what << ": below the 30 at place 7";
        EXPECT_EQ(game::GetEntry(t, 9, 2).Score, 20) << c.what;
        EXPECT_EQ(TempFiles(dir), 0u);
    }
}

// Two games on one score file at once: both entries are kept, and the prompt of each shows the
// table with the other's entry in it.
TEST(ScoreFileEndToEnd, TwoCopiesAtOnceKeepBothEntries) {
    FIZZ_SKIP_WITHOUT_PNG();
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(1500, '\0')));
        std::filesystem::create_directory(dir.File("a"));
        std::filesystem::create_directory(dir.File("b"));
        const auto script = [](const char* key) {
            return "0 down Up\n6000 down " + std::string(key) + "\n6040 up " + key +
                   "\n6200 down Enter\n6240 up Enter\n7900 snap prompt\n8000 down N\n8040 up N\n";
        };
        RunResult ra, rb;
        std::thread other(
            [&] { rb = RunFizzlark(Args(kSeed, {"--snapshot-dir=b"}), script("B"), dir.Path()); });
        ra = RunFizzlark(Args(kSeed, {"--snapshot-dir=a"}), script("A"), dir.Path());
        other.join();
        ASSERT_EQ(ra.exitCode, 0) << ra.stderrText;
        ASSERT_EQ(rb.exitCode, 0) << rb.stderrText;
        game::TopTenTable t;
        const std::string bytes = fizztest::ReadFileBytes(dir.File("fizzlark.001"));
        ASSERT_EQ(bytes.size(), 1500u);
        std::copy(bytes.begin(), bytes.end(), t.bytes.begin());
        std::string names;
        for (int place : {0, 1}) {
            const game::ScoreEntry e = game::GetEntry(t, place, 2);
            EXPECT_EQ(e.Score, 30) << round;
            names += std::string(e.Name.begin(), e.Name.begin() + std::min<int>(e.NameLength, 12));
        }
        EXPECT_TRUE(names == "ab" || names == "ba") << round << ": " << names;
        // The later save's prompt shows both; the earlier one's shows at least its own.
        Expected ex(kSeed);
        ex->topTen = t;
        ex->GameSpeed = 2;
        game::DrawPromptScreen(*ex);
        const IndexedPng pa = ReadIndexedPng(dir.File("a/prompt.png"));
        const IndexedPng pb = ReadIndexedPng(dir.File("b/prompt.png"));
        ASSERT_TRUE(pa.ok && pb.ok);
        EXPECT_TRUE(CountDifferences(pa, ex.Vram()) == 0 || CountDifferences(pb, ex.Vram()) == 0)
            << round;
    }
}

// What a killed save left is removed by the next run; a live copy's file and files that are not
// the program's stay.
TEST(ScoreFileEndToEnd, NextRunRemovesWhatAKilledSaveLeft) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
    const RunResult killed =
        RunFizzlark(Args(kSeed), kSaveScript, dir.Path(),
                    {"LD_PRELOAD=" FIZZ_SHIM, "FIZZ_INTERRUPT=rename:fizzlark.001",
                     "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(killed.exitCode, 130) << "the second SIGINT just before the rename";
    EXPECT_EQ(TempFiles(dir), 0u) << "the hard exit removes its own";
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), OldTable());

    const std::string live = ".fizzlark-" + std::to_string(::getpid()) + "-1-0.tmp";
    for (const char* leaf : {".fizzlark-4194303-1-0.tmp", ".fizzlark-4194303-2-0.tmp", "notes.tmp"})
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File(leaf), "x"));
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File(live), "x"));
    const RunResult next = RunFizzlark({"--seed=1", "--max-time=100"}, "", dir.Path());
    EXPECT_EQ(next.exitCode, 124);
    EXPECT_FALSE(std::filesystem::exists(dir.File(".fizzlark-4194303-1-0.tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File(".fizzlark-4194303-2-0.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File(live)));
    EXPECT_TRUE(std::filesystem::exists(dir.File("notes.tmp")));
}

// A save that waits for another copy's lock still ends at once on SIGTERM.
TEST(ScoreFileEndToEnd, SigtermEndsASaveWaitingForTheLock) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
    const int holder = ::open(dir.File("fizzlark.001").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string trace = dir.File("trace");
    RunResult r;
    std::thread run([&] {
        r = RunFizzlark(Args(kSeed), kSaveScript, dir.Path(),
                        {"LD_PRELOAD=" FIZZ_SHIM, "FIZZ_TRACE=" + trace,
                         "ASAN_OPTIONS=verify_asan_link_order=0"});
    });
    // The run's pid is the one that writes the trace; wait until it has tried the lock.
    pid_t pid = 0;
    for (int i = 0; i < 6000 && pid == 0; ++i) {
        const std::string t = fizztest::ReadFileBytes(trace);
        if (t.find(" flock " + dir.File("fizzlark.001")) != std::string::npos) {
            for (const auto& e : std::filesystem::directory_iterator("/proc")) {
                const std::string cwd = e.path().string() + "/cwd";
                std::error_code ec;
                if (std::filesystem::read_symlink(cwd, ec) == std::filesystem::path(dir.Path()) &&
                    std::filesystem::read_symlink(e.path() / "exe", ec).filename() == "fizzlark")
                    pid = static_cast<pid_t>(std::stol(e.path().filename().string()));
            }
        }
        if (pid == 0) ::usleep(10000);
    }
    ASSERT_NE(pid, 0) << "the save never reached the lock";
    ::kill(pid, SIGTERM);
    run.join();
    ::close(holder);
    EXPECT_EQ(r.exitCode, EINTR) << r.stderrText;
    EXPECT_NE(
        r.stderrText.find("Fatal error 4 (Interrupted system call) on " + dir.File("fizzlark.001")),
        std::string::npos)
        << r.stderrText;
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), OldTable());
    EXPECT_EQ(TempFiles(dir), 0u);
}

// A score file the game cannot write is found at start-up, by a check that changes nothing, and
// the player hears of it before a game is played whose entry could not be saved.
TEST(ScoreFileEndToEnd, AScoreFileThatCannotBeWrittenIsNamedAtStartUp) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    const struct {
        const char* fault;
        const char* says;
    } cases[] = {
        {"access:1:13:fizzlark.001", "(error 13, Permission denied)"},
        {"access:1:30:fizzlark.001", "(error 30, Read-only file system)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
        // Ended in the start-up's wait, before the first game.
        const RunResult r =
            RunFizzlark({"--seed=1", "--max-time=100"}, "", dir.Path(), Fault(c.fault));
        EXPECT_EQ(r.exitCode, 124) << r.stderrText;
        EXPECT_NE(r.stderrText.find("fizzlark: the score file " + dir.File("fizzlark.001") +
                                    " cannot be written " + c.says +
                                    ": a new top-ten entry will not be saved\n"),
                  std::string::npos)
            << c.fault << ": " << r.stderrText;
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), OldTable());
    }
    // A file it can write says nothing.
    TempDir dir;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.001"), OldTable()));
    const RunResult r = RunFizzlark({"--seed=1", "--max-time=100"}, "", dir.Path());
    EXPECT_EQ(r.stderrText, "") << r.stderrText;
}

}  // namespace
}  // namespace e2e
