// SPDX-License-Identifier: MIT
// The real binary killed (SIGKILL) at every file call of a save and of the first-run creation,
// and at random points: the score file is always the old or the new 1,500 bytes, and no
// temporary file outlives the next run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_features.h"
#include "support/run_fizzlark.h"

namespace {

using fizztest::RunFizzlark;
using fizztest::RunResult;
using fizztest::TempDir;

constexpr int kKilled = 128 + 9;
// Seed 1 scores 30; the name "A" is typed and the prompt answered: one save.
const std::string kSaveScript =
    "0 down Up\n6000 down A\n6040 up A\n6200 down Enter\n6240 up Enter\n8000 down N\n8040 up N\n";
const std::vector<std::string> kArgs = {"--seed=1", "--vram-cost=0", "--max-time=30000"};

struct Call {
    long number = 0;
    std::string name, path;
};

std::vector<Call> ReadTrace(const std::string& file) {
    std::vector<Call> calls;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Call c;
        fields >> c.number >> c.name;
        std::getline(fields >> std::ws, c.path);
        calls.push_back(c);
    }
    return calls;
}

std::string OldTable() {
    std::string t(1500, '\0');
    for (int place = 0; place < 10; ++place) {
        const std::size_t at = static_cast<std::size_t>(place) * 150 + 2 * 15;
        t[at] = 3;
        t.replace(at + 1, 3, "Old");
        t[at + 13] = static_cast<char>(100 - 10 * place);
    }
    return t;
}

std::vector<std::string> Shim(const std::string& setting) {
    return {"LD_PRELOAD=" FIZZ_SHIM, setting, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::vector<std::string> TempFiles(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        const std::string leaf = e.path().filename().string();
        if (leaf.starts_with(".fizzlark-")) found.push_back(leaf);
    }
    return found;
}

bool EndsWith(const std::string& s, const std::string& tail) { return s.ends_with(tail); }

// One scenario: what the folder holds before, the run that is killed, the two allowed results.
struct Scenario {
    bool withOldFile;
    std::string script;
    std::string before, after;  // "" for no file
};

// Kills the run at call n, checks the file, runs once more and checks that nothing is left.
// Returns what the file held after the kill.
std::string KillAt(const Scenario& s, long n) {
    TempDir dir;
    if (s.withOldFile) fizztest::WriteFileBytes(dir.File("fizzlark.001"), s.before);
    const RunResult r =
        RunFizzlark(kArgs, s.script, dir.Path(), Shim("FIZZ_KILL_AT=" + std::to_string(n)));
    EXPECT_TRUE(r.exitCode == kKilled || r.exitCode == 0 || r.exitCode == 124)
        << n << ": " << r.stderrText;
    const bool exists = std::filesystem::exists(dir.File("fizzlark.001"));
    const std::string held = exists ? fizztest::ReadFileBytes(dir.File("fizzlark.001")) : "";
    EXPECT_TRUE((exists && (held == s.before || held == s.after)) || (!exists && !s.withOldFile))
        << "killed at call " << n << ": a file of " << held.size()
        << " bytes that is neither table";

    const RunResult next = RunFizzlark({"--seed=1", "--max-time=100"}, "", dir.Path());
    EXPECT_EQ(next.exitCode, 124) << n << ": " << next.stderrText;
    EXPECT_EQ(TempFiles(dir), std::vector<std::string>{}) << "killed at call " << n;
    return held;
}

// The trace of an unkilled run: every call numbered as FIZZ_KILL_AT counts them.
std::vector<Call> TraceOf(const Scenario& s, std::string& result) {
    TempDir dir;
    if (s.withOldFile) fizztest::WriteFileBytes(dir.File("fizzlark.001"), s.before);
    const RunResult r =
        RunFizzlark(kArgs, s.script, dir.Path(), Shim("FIZZ_TRACE=" + dir.File("trace")));
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 124) << r.stderrText;
    result = fizztest::ReadFileBytes(dir.File("fizzlark.001"));
    return ReadTrace(dir.File("trace"));
}

Scenario Save() { return {true, kSaveScript, OldTable(), ""}; }
Scenario Creation() { return {false, "0 down Esc\n", "", std::string(1500, '\0')}; }

TEST(CrashConsistency, KilledAtEveryCallOfASave) {
    FIZZ_SKIP_ON_WINDOWS("faults injected through LD_PRELOAD");
    FIZZ_SKIP_WITHOUT_PRELOAD();
    Scenario s = Save();
    const std::vector<Call> trace = TraceOf(s, s.after);
    ASSERT_EQ(s.after.size(), 1500u);
    ASSERT_NE(s.after, s.before);
    // From the open that takes the lock to the close that releases it.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].name == "flock" && first == 0) first = i - 1;
        if (first != 0 && i > first && trace[i].name == "close" &&
            EndsWith(trace[i].path, "/fizzlark.001")) {
            last = i;
            break;
        }
    }
    ASSERT_GT(last, first) << "no locked save in the trace";
    std::set<std::string> seen;
    for (std::size_t i = first; i <= last + 1; ++i) {
        const std::string held = KillAt(s, trace[i].number);
        seen.insert(held == s.before ? "old" : held == s.after ? "new" : "other");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"old", "new"})) << "the kills span the rename";
}

TEST(CrashConsistency, KilledAtEveryCallOfTheFirstRunCreation) {
    FIZZ_SKIP_ON_WINDOWS("faults injected through LD_PRELOAD");
    FIZZ_SKIP_WITHOUT_PRELOAD();
    Scenario s = Creation();
    std::string made;
    const std::vector<Call> trace = TraceOf(s, made);
    ASSERT_EQ(made, s.after);
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (first == 0 && trace[i].path.find("/.fizzlark-") != std::string::npos) first = i;
        if (first != 0 && trace[i].name == "renameat2") last = i + 3;  // then the folder's sync
    }
    ASSERT_GT(last, first) << "no creation in the trace";
    std::set<std::string> seen;
    for (std::size_t i = first; i <= last && i < trace.size(); ++i)
        seen.insert(KillAt(s, trace[i].number).empty() ? "none" : "new");
    EXPECT_EQ(seen, (std::set<std::string>{"none", "new"}));
}

// Anywhere in the whole run, not just inside the file layer. FIZZ_CRASH_RUNS=N kills N times
// per scenario instead of 30 (a long run by hand).
TEST(CrashConsistency, KilledAtRandomPointsOverManyRuns) {
    FIZZ_SKIP_ON_WINDOWS("faults injected through LD_PRELOAD");
    FIZZ_SKIP_WITHOUT_PRELOAD();
    std::mt19937 random(20261223);
    for (Scenario s : {Save(), Creation()}) {
        std::string result;
        const std::vector<Call> trace = TraceOf(s, result);
        s.after = result;
        ASSERT_FALSE(trace.empty());
        std::uniform_int_distribution<long> pick(1, trace.back().number);
        const char* runs = std::getenv("FIZZ_CRASH_RUNS");
        const int count = runs != nullptr ? std::atoi(runs) : 30;
        for (int run = 0; run < count; ++run) KillAt(s, pick(random));
    }
}

}  // namespace
