// SPDX-License-Identifier: MIT
// The real fizzlark-server on a free loopback port, runs recorded by the real game, and requests.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/run_fizzlark.h"

namespace servertest {

using nlohmann::json;

class ServerProcess {
public:
    // Starts fizzlark-server with `args` (plus --listen on a free port unless `args` has one) in
    // its own folder, with `env` ("NAME=VALUE") added to this process's environment; waits until
    // it listens.
    explicit ServerProcess(std::vector<std::string> args, bool listens = true,
                           const std::vector<std::string>& env = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    bool Running() const { return pid_ > 0; }
    std::string Log() const;    // its stderr so far
    int Stop(int signal = 15);  // its exit status; 128 + N for a signal N
    void Kill();                // SIGKILL, no waiting for anything
    void Pause();               // SIGSTOP
    void Resume();              // SIGCONT
    const std::string& Folder() const { return dir_.Path(); }
    httplib::Client Client() const;

private:
    fizztest::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Answer {
    int status = 0;
    json body;
    std::string text;
    std::string retryAfter;
};

Answer Get(const ServerProcess& s, const std::string& path);
Answer Post(const ServerProcess& s, const std::string& path, const std::string& body);
Answer PostJson(const ServerProcess& s, const std::string& path, const json& body);

// A ticket's id (the test fails if none is given).
std::string TakeTicket(const ServerProcess& s);
// What a player's client makes for a name and keeps: here one per name, the same each time.
std::string PlayerToken(const std::string& name);
// `token` empty sends the name's PlayerToken; kNoToken sends none.
inline const std::string kNoToken = "(none)";
Answer SubmitRun(const ServerProcess& s, const std::string& ticket, const std::string& name,
                 const std::string& replay, const std::string& token = "");
// The run's status once it is no longer pending (or the last pending one after 120 s).
json WaitDecided(const ServerProcess& s, std::int64_t id);

// The game's run with seed 1 and Up held, dying at a score of 30 at speed 3, named "jo".
std::string ScoringScript();
// Seed 1 with Up held: "jo" 30 at speed 3, then a second game turned right at its start towards
// the pill: "ki" 95 at speed 3.
std::string TwoGamesScript();
// Recorded by the real binary headless, at the game's own pace unless `more` changes it, and
// said to be recorded in a window (AsWindowRun), as a board takes only those.
std::string RecordReplay(const std::string& script, std::uint64_t seed,
                         const std::vector<std::string>& more = {});
// A headless recording's `recorded` line made a window's: its clock is the game's own pace,
// which an honest window's comes close to (its waits come back a little late).
std::string AsWindowRun(const std::string& replay);
// The run's cuts, as a ranked client sends them: the replays the game kept for its places, each
// ending at its game's entry, in the order of the games.
std::vector<std::string> RecordCuts(const std::string& script, std::uint64_t seed);
// The replay with its `recorded` line (for people only) made `line`.
std::string WithRecordedLine(const std::string& replay, const std::string& line);
std::string RecordedLine(const std::string& replay);
std::string Edited(const std::string& text, const std::string& from, const std::string& to);
// How long the run's clock says it took, in milliseconds (its last event's time).
std::int64_t RunMs(const std::string& replay);
// Sleeps until `sinceMs` (a time from NowMs) lies `ms` in the past.
void WaitUntilPast(std::int64_t sinceMs, std::int64_t ms);
std::int64_t NowMs();

// Tests over the runs the real binary records once per suite: one scoring game, and game 1's and
// game 2's cuts of one run of two scoring games.
class RecordedRunsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        replay_ = new std::string(RecordReplay(ScoringScript(), 1));
        cuts_ = new std::vector<std::string>(RecordCuts(TwoGamesScript(), 1));
    }
    static void TearDownTestSuite() {
        delete replay_;
        delete cuts_;
        replay_ = nullptr;
        cuts_ = nullptr;
    }
    static const std::string& Replay() { return *replay_; }
    static const std::vector<std::string>& Cuts() { return *cuts_; }

private:
    inline static std::string* replay_ = nullptr;
    inline static std::vector<std::string>* cuts_ = nullptr;
};

}  // namespace servertest
