// SPDX-License-Identifier: MIT
// The real fizzlark-server on a free loopback port, runs recorded by the real game, and requests.
#include "server_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/replay/sha256.h"

namespace servertest {

using fizztest::ReadFileBytes;

// Forks, points the child's stderr at a log file in the server's own folder, then polls that log
// for the line that names the port. The log is thus both the start signal and what failed tests
// print.
ServerProcess::ServerProcess(std::vector<std::string> args, bool listens,
                             const std::vector<std::string>& env) {
    bool hasListen = false;
    for (const std::string& a : args) hasListen |= a == "--listen" || a.starts_with("--listen=");
    // Port 0 lets the kernel pick a free port, so servers can run side by side. The real number is
    // known only from the log.
    if (!hasListen) args.insert(args.begin(), "--listen=127.0.0.1:0");
    std::vector<std::string> words = {FIZZ_SERVER_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    const std::string log = dir_.File("server.log");
    // The caller's entries go in first, and an inherited one is copied only if no entry of the
    // same name exists. Names are compared up to and including '=', so "TMP=/a" does not replace
    // "TMPDIR=/b".
    std::vector<std::string> envStrings = env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& mine : env)
            replaced |= entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        if (!replaced) envStrings.push_back(entry);
    }
    // These pointers reach into `envStrings`, which must not grow or change from here until execve
    // has run.
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        // Input and output go to /dev/null and stderr to the log. A failure at any step exits with
        // 127, which the parent sees as a server that ended before listening.
        if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir_.Path().c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // execve searches no PATH and returns only on failure. _exit then leaves without running
        // the test process's exit handlers a second time in the child.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // For servers expected to exit by themselves: the port stays 0, and the caller collects the
    // exit status through Stop.
    if (!listens) return;
    const std::regex listening("listening on http://[^:]+:([0-9]+)/");
    // Up to 600 looks 20 ms apart, about 12 seconds in all.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
        std::smatch m;
        const std::string text = Log();
        if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int status = 0;
        // A server that died early is reaped here. Setting pid_ to -1 keeps the destructor from
        // signalling a process id the system may have given to another process.
        if (port_ == 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
    // EXPECT and not ASSERT, as a fatal assertion returns from its function and cannot be used in
    // a constructor.
    EXPECT_NE(port_, 0) << "the server did not start: " << Log();
}

ServerProcess::~ServerProcess() {
    // SIGKILL also ends a server that a test left paused, which would not act on a SIGTERM until
    // resumed.
    if (pid_ > 0) Stop(SIGKILL);
}

std::string ServerProcess::Log() const { return ReadFileBytes(dir_.File("server.log")); }

int ServerProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    // 3000 tries 10 ms apart give the server about 30 seconds to shut down in order.
    for (int i = 0; i < 3000; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A server ended by SIGKILL, signal 9, gives 137, while one that caught the signal
            // gives its own exit code.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Out of patience: the kill and the blocking wait leave no zombie, and -1 tells the caller
    // that the server did not stop when asked.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

void ServerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Returns only once the child is reaped, so its open files and locks are gone before a test
    // starts another server on the same database.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void ServerProcess::Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void ServerProcess::Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

httplib::Client ServerProcess::Client() const {
    // Each call makes a new client, so requests share no connection and a test may send them from
    // several threads.
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    c.set_connection_timeout(5, 0);
    return c;
}

namespace {

Answer From(const httplib::Result& r) {
    Answer a;
    // No answer at all, such as a refused connection, leaves status 0, which no HTTP response has.
    if (!r) return a;
    a.status = r->status;
    a.text = r->body;
    a.retryAfter = r->get_header_value("Retry-After");
    if (r->get_header_value("Content-Type").starts_with("application/json")) {
        // With exceptions off, bad JSON comes back as a discarded value, so the check below fails
        // the test and shows the text instead of throwing.
        a.body = json::parse(r->body, nullptr, false);
        EXPECT_FALSE(a.body.is_discarded()) << r->body;
    }
    return a;
}

}  // namespace

Answer Get(const ServerProcess& s, const std::string& path) {
    httplib::Client c = s.Client();
    return From(c.Get(path.c_str()));
}

Answer Post(const ServerProcess& s, const std::string& path, const std::string& body) {
    httplib::Client c = s.Client();
    return From(c.Post(path.c_str(), body, "application/json"));
}

Answer PostJson(const ServerProcess& s, const std::string& path, const json& body) {
    return Post(s, path, body.dump());
}

std::string TakeTicket(const ServerProcess& s) {
    const Answer a = Post(s, "/api/v1/tickets", "");
    EXPECT_EQ(a.status, 200) << a.text;
    if (a.status != 200 || !a.body.contains("ticket")) return "";
    return a.body["ticket"].get<std::string>();
}

std::string PlayerToken(const std::string& name) {
    // A hash of a fixed phrase and the name, so the same name gives the same token in every test
    // and across server restarts.
    return platform::replay::DigestHex(platform::replay::Sha256("a test player's secret: " + name));
}

Answer SubmitRun(const ServerProcess& s, const std::string& ticket, const std::string& name,
                 const std::string& replay, const std::string& token) {
    json body = {{"ticket", ticket}, {"name", name}, {"replay", replay}};
    // Three cases: kNoToken leaves the field out entirely, an empty token becomes the name's own,
    // and any other is sent as it is, which lets a test pose as another player.
    if (token != kNoToken) body["token"] = token.empty() ? PlayerToken(name) : token;
    return PostJson(s, "/api/v1/runs", body);
}

json WaitDecided(const ServerProcess& s, std::int64_t id) {
    json last;
    // 1200 rounds with 100 ms between them make the 120 seconds, plus the time the requests take.
    for (int i = 0; i < 1200; ++i) {
        const Answer a = Get(s, "/api/v1/runs/" + std::to_string(id));
        last = a.body;
        // 503: the database is away for a moment; ask again.
        if (a.status != 503 && (a.status != 200 || last.value("status", "") != "pending"))
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

std::string ScoringScript() {
    // A press held for 40 ms: tap(6000, "J") gives "6000 down J" and "6040 up J".
    const auto tap = [](int t, const std::string& key) {
        return std::to_string(t) + " down " + key + "\n" + std::to_string(t + 40) + " up " + key +
               "\n";
    };
    return "0 down Up\n" + tap(6000, "J") + tap(6100, "O") + tap(6600, "Enter") + tap(8600, "N");
}

std::string TwoGamesScript() {
    const auto tap = [](int t, const std::string& key) {
        return std::to_string(t) + " down " + key + "\n" + std::to_string(t + 40) + " up " + key +
               "\n";
    };
    // The same as ScoringScript up to 8600, where Y takes the place of N and a second game
    // follows, with its own name typed from 13000.
    return "0 down Up\n" + tap(6000, "J") + tap(6100, "O") + tap(6600, "Enter") + tap(8600, "Y") +
           "9250 down Right\n9330 up Right\n" + tap(13000, "K") + tap(13100, "I") +
           tap(13600, "Enter") + tap(15600, "N");
}

std::vector<std::string> RecordCuts(const std::string& script, std::uint64_t seed) {
    fizztest::TempDir dir;
    const fizztest::RunResult r = fizztest::RunFizzlark(
        {"--seed=" + std::to_string(seed), "--record=" + dir.File("run.replay")}, script,
        dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    std::vector<std::string> cuts;
    std::error_code ec;
    // With the error code given, a missing folder yields no files instead of an exception, so a
    // run that kept nothing returns an empty list.
    for (const auto& f : std::filesystem::directory_iterator(dir.File("replays"), ec))
        cuts.push_back(AsWindowRun(ReadFileBytes(f.path().string())));
    const auto game = [](const std::string& cut) {
        const std::size_t at = cut.find("\nkept-game ");
        // 11 is the length of "\nkept-game ", so the number starts right after it. A cut without
        // that line counts as game 0 and sorts first.
        return at == std::string::npos ? 0 : std::stoi(cut.substr(at + 11));
    };
    // Directory order is unspecified, so the cuts are sorted by game, as numbers: 10 comes after
    // 2.
    std::sort(cuts.begin(), cuts.end(),
              [&](const std::string& a, const std::string& b) { return game(a) < game(b); });
    return cuts;
}

std::string RecordedLine(const std::string& replay) {
    // The newline in front ties the match to the start of a line; the returned text has neither
    // that newline nor the one that ends it.
    const std::size_t at = replay.find("\nrecorded ");
    if (at == std::string::npos) return "";
    return replay.substr(at + 1, replay.find('\n', at + 1) - at - 1);
}

std::string WithRecordedLine(const std::string& replay, const std::string& line) {
    return Edited(replay, RecordedLine(replay), line);
}

std::string RecordReplay(const std::string& script, std::uint64_t seed,
                         const std::vector<std::string>& more) {
    fizztest::TempDir dir;
    std::vector<std::string> args = {"--seed=" + std::to_string(seed),
                                     "--record=" + dir.File("run.replay")};
    args.insert(args.end(), more.begin(), more.end());
    const fizztest::RunResult r = fizztest::RunFizzlark(args, script, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // Read before `dir` goes out of scope and takes the recording with it.
    return AsWindowRun(ReadFileBytes(dir.File("run.replay")));
}

std::string AsWindowRun(const std::string& replay) {
    const std::string line = RecordedLine(replay);
    if (!line.starts_with("recorded headless ")) return replay;
    // 18 is the length of "recorded headless ", so everything after the mode is kept as recorded.
    return WithRecordedLine(replay, "recorded window " + line.substr(18));
}

std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
    std::string s = text;
    const std::size_t at = s.find(from);
    // Replaces the first match only. Without a match the result is empty, so a test whose edit
    // missed does not go on with the unchanged text.
    if (at == std::string::npos) return "";
    return s.replace(at, from.size(), to);
}

}  // namespace servertest

namespace servertest {

std::int64_t RunMs(const std::string& replay) {
    const std::size_t outcome = replay.find("\noutcome\n");
    // Finds the newline that starts the last line before "outcome", where the last event's time
    // stands after " @". With "@8640000" there the result is 8640.
    const std::size_t line = replay.rfind('\n', outcome == std::string::npos ? 0 : outcome - 1);
    const std::size_t at = replay.find(" @", line);
    if (outcome == std::string::npos || line == std::string::npos || at == std::string::npos)
        return 0;
    return std::stoll(replay.substr(at + 2)) / 1000;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WaitUntilPast(std::int64_t sinceMs, std::int64_t ms) {
    // Since 1000, for 500, at 1200 leaves 300 ms to sleep. A moment already past gives zero or
    // less and returns at once.
    const std::int64_t left = sinceMs + ms - NowMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

}  // namespace servertest
