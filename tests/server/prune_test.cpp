// SPDX-License-Identifier: MIT
// Junk sent to a real board does not stay: rejected runs go with their replays after their
// retention, and the database file gives their space back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server_fixture.h"

namespace servertest {
namespace {

std::uintmax_t DatabaseBytes(const std::string& db) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(db + suffix, ec);
        if (!ec) total += n;
    }
    return total;
}

TEST(ServerPruning, ThirtyJunkReplaysOfAMegabyteDoNotStayInTheDatabase) {
    ServerProcess s({"--db=board.db", "--keep-rejected=0", "--prune-every=1", "--rate-limit=0"});
    const std::string db = s.Folder() + "/board.db";
    const std::uintmax_t before = DatabaseBytes(db);
    const std::string junk(1000000, 'x');
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 30; ++i) {
        const Answer a = SubmitRun(s, TakeTicket(s), "junk", junk);
        ASSERT_EQ(a.status, 202) << a.text;
        ids.push_back(a.body["id"]);
    }
    // Rejected at once (the replay does not read), then pruned on the next pass.
    std::uintmax_t now = DatabaseBytes(db);
    std::string metrics;
    for (int i = 0; i < 600; ++i) {
        metrics = Get(s, "/metrics").text;
        now = DatabaseBytes(db);
        if (metrics.find("fizzlark_runs_rejected_total{reason=\"replay\"} 30\n") !=
                std::string::npos &&
            now < before + (std::uintmax_t{4} << 20))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(metrics.find("fizzlark_runs_rejected_total{reason=\"replay\"} 30\n"),
              std::string::npos)
        << metrics << s.Log();
    EXPECT_LT(now, before + (std::uintmax_t{4} << 20))
        << "from " << before << " bytes to " << now << "\n"
        << s.Log();
    EXPECT_EQ(Get(s, "/api/v1/runs/" + std::to_string(ids[0])).status, 404);
    EXPECT_NE(s.Log().find("pruned "), std::string::npos) << s.Log();
}

}  // namespace
}  // namespace servertest
