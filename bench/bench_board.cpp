// SPDX-License-Identifier: MIT
// bench_board.cpp: from a game's end to its place shown, over loopback, against one bare HTTP
// round trip to the same board (the reference, measured in the same run): a small board that
// answers at once, and the real fizzlark-server, for a run's first game and for its second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/board/board_client.h"
#include "platform/board/http_transfer.h"
#include "platform/replay/score_table.h"
#include "support/stub_board.h"

namespace {

using namespace std::chrono_literals;

// The board answers the post, then "pending" once and "accepted" at the next poll, as a board
// whose verifier is quick does.
struct QuickBoard {
    board_test::StubBoard stub;
    std::atomic<int> polls{0};
    QuickBoard() {
        stub.status = [this](const httplib::Request&, httplib::Response& r) {
            if (polls++ % 2 == 0)
                return board_test::StubBoard::Json(r, 200, {{"status", "pending"}});
            board_test::StubBoard::Json(r, 200, {{"status", "accepted"}, {"place", 3}});
        };
    }
};

void BM_OneRoundTrip(benchmark::State& state) {
    QuickBoard board;
    platform::board::HttpTransfer http;
    platform::board::HttpRequest request;
    request.url = board.stub.Url() + "/api/v1/runs/r1";
    for (auto _ : state) benchmark::DoNotOptimize(http.Perform(request).status);
}
BENCHMARK(BM_OneRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GameEndToPlaceShown(benchmark::State& state) {
    QuickBoard board;
    std::mutex mutex;
    std::condition_variable shown;
    int lines = 0;
    platform::board::BoardClient client(board.stub.Url(), "", [&](const std::string&) {
        std::lock_guard lock(mutex);
        ++lines;
        shown.notify_all();
    });
    std::string why;
    if (!client.RequestTicket(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string replay(20000, 'x');  // about a short game's replay
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        const int before = lines;
        client.Send({"ANN", 3, false, replay});
        shown.wait_for(lock, 10s, [&] { return lines > before; });
    }
}
BENCHMARK(BM_GameEndToPlaceShown)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef FIZZ_SERVER_BINARY
constexpr int kServerRuns = 5;  // runs, each with its own ticket, for each of the two games

// The real fizzlark-server on a free loopback port: a SQLite board of seed 1 in a folder of its own,
// playing every run again with the build's own game.
class RealBoard {
public:
    RealBoard() {
        char dir[] = "/tmp/fizz-bench-board-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        folder_ = dir;
        const std::string log = folder_ + "/server.log";
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = open("/dev/null", O_RDWR);
            if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(folder_.c_str()) != 0)
                _exit(127);
            execl(FIZZ_SERVER_BINARY, FIZZ_SERVER_BINARY, "--listen=127.0.0.1:0", "--db=board.db",
                  "--test-seed=1", "--rate-limit=0", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        for (int i = 0; i < 500 && port_ == 0 && pid_ > 0; ++i) {
            const std::string text =
                platform::replay::ReadWholeFile(log, 1 << 20).value_or(std::string());
            std::smatch m;
            if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
            else std::this_thread::sleep_for(20ms);
        }
    }
    ~RealBoard() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Seed 1 with Up held: 30 at speed 3, then a second game turned right at its start towards the
// pill, 95 (the board tests' run). Recorded by the build's game headless; its kept replays are
// the cuts a ranked client sends, one a game.
std::vector<std::string> TwoGameCuts() {
    char dir[] = "/tmp/fizz-bench-run-XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    const std::string folder = dir;
    {
        std::ofstream script(folder + "/run.script");
        script << "0 down Up\n6000 down J\n6040 up J\n6100 down O\n6140 up O\n6600 down Enter\n"
                  "6640 up Enter\n8600 down Y\n8640 up Y\n9250 down Right\n9330 up Right\n"
                  "13000 down K\n13040 up K\n13100 down I\n13140 up I\n13600 down Enter\n"
                  "13640 up Enter\n15600 down N\n15640 up N\n";
    }
    const std::string command = "cd " + folder + " && " + FIZZ_BINARY +
                                " --headless --seed=1 --script=run.script >/dev/null 2>&1";
    std::vector<std::string> cuts;
    if (std::system(command.c_str()) == 0) {
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(folder + "/replays", ec)) {
            cuts.push_back(platform::replay::ReadWholeFile(f.path().string(), 1 << 20)
                               .value_or(std::string()));
        }
        std::sort(cuts.begin(), cuts.end(), [](const std::string& a, const std::string& b) {
            return a.find("\nkept-game 1\n") != std::string::npos &&
                   b.find("\nkept-game 1\n") == std::string::npos;
        });
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return cuts;
}

// A ranked run's client whose lines are counted.
struct Player {
    std::mutex mutex;
    std::condition_variable shown;
    std::vector<std::string> lines;
    std::unique_ptr<platform::board::BoardClient> client;
    explicit Player(const std::string& url)
        : client(std::make_unique<platform::board::BoardClient>(url, "",
                                                                [this](const std::string& line) {
                                                                    std::lock_guard lock(mutex);
                                                                    lines.push_back(line);
                                                                    shown.notify_all();
                                                                })) {}
    // The game's end, then its line, and the time between.
    std::pair<std::string, double> Send(platform::board::GameEnd game) {
        std::unique_lock lock(mutex);
        const std::size_t before = lines.size();
        const auto start = std::chrono::steady_clock::now();
        lock.unlock();
        client->Send(std::move(game));
        lock.lock();
        shown.wait_for(lock, 60s, [&] { return lines.size() > before; });
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {lines.size() > before ? lines.back() : "no line within 60 s", s};
    }
};

void BM_OneRoundTripToTheServer(benchmark::State& state) {
    RealBoard board;
    platform::board::HttpTransfer http;
    platform::board::HttpRequest request;
    request.url = board.Url() + "/healthz";
    for (auto _ : state) benchmark::DoNotOptimize(http.Perform(request).status);
}
BENCHMARK(BM_OneRoundTripToTheServer)->UseRealTime()->Unit(benchmark::kMillisecond);

// On the real board, which plays each cut again before it places it: the run's first game, or its
// second (the first one's cut sent and placed before the clock starts).
void BM_GameEndToPlaceShownOnTheServer(benchmark::State& state) {
    const int game = static_cast<int>(state.range(0));
    constexpr int kRuns = kServerRuns;
    RealBoard board;
    const std::vector<std::string> cuts = TwoGameCuts();
    if (board.Port() == 0 || cuts.size() != 2) {
        state.SkipWithError("no board server, or the run did not record its two cuts");
        return;
    }
    // The tickets first, then as long as the run took: no cut arrives sooner than it was played.
    std::vector<std::unique_ptr<Player>> players;
    std::string why;
    for (int i = 0; i < kRuns; ++i) {
        players.push_back(std::make_unique<Player>(board.Url()));
        if (!players.back()->client->RequestTicket(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    std::this_thread::sleep_for(14500ms);
    std::size_t next = 0;
    for (auto _ : state) {
        Player& p = *players[next % players.size()];
        const std::string n = std::to_string(next++);
        if (game == 2) p.Send({"a" + n, 3, false, cuts[0]});
        const auto [line, seconds] =
            p.Send({"b" + n, 3, false, cuts[static_cast<std::size_t>(game - 1)]});
        if (line.find(" of speed 3 (plain)") == std::string::npos) {
            state.SkipWithError(line.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_GameEndToPlaceShownOnTheServer)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(kServerRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
