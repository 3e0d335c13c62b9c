// SPDX-License-Identifier: MIT
// bench_board.cpp: from a game's end to its place shown, over loopback, against one bare HTTP
// round trip to the same small board (the reference, measured in the same run).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "platform/board/board_client.h"
#include "platform/board/http_transfer.h"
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

}  // namespace

BENCHMARK_MAIN();
