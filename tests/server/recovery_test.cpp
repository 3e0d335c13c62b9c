// SPDX-License-Identifier: MIT
// A SQLite board whose server died mid-verification takes its run back at the next start, at once,
// and leaves no verification folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server_fixture.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> VerifyFolders(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.path().filename().string().starts_with("fizzlark-verify-"))
            out.push_back(e.path().string());
    return out;
}

class ServerRecovery : public RecordedRunsTest {};

TEST_F(ServerRecovery, ARunInFlightWhenTheServerDiedIsJudgedAtTheNextStart) {
    fizztest::TempDir dir;
    const std::string tmp = dir.File("tmp"), db = dir.File("board.db");
    fs::create_directories(tmp);
    // A root server plays runs as nobody, who must reach the stand-in game below.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    // A game that never finishes, so the server is certainly killed mid-verification.
    const std::string stuck = dir.File("stuck-game");
    ASSERT_TRUE(fizztest::WriteFileBytes(stuck, "#!/bin/sh\nexec sleep 600\n"));
    chmod(stuck.c_str(), 0755);
    std::int64_t id = 0;
    {
        // A long CPU limit makes the lease about two hours: without recovery the run waits it out.
        ServerProcess s(
            {"--db=" + db, "--test-seed=1", "--workers=1", "--game=" + stuck, "--cpu-limit=3600"},
            true, {"TMPDIR=" + tmp});
        const std::int64_t taken = NowMs();
        const std::string ticket = TakeTicket(s);
        WaitUntilPast(taken, RunMs(Replay()) + 600);
        const Answer sent = SubmitRun(s, ticket, "jo", Replay());
        ASSERT_EQ(sent.status, 202) << sent.text;
        id = sent.body["id"];
        for (int i = 0; i < 1500 && VerifyFolders(tmp).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(VerifyFolders(tmp).size(), 1u) << s.Log();
        s.Kill();
    }
    ASSERT_EQ(VerifyFolders(tmp).size(), 1u) << "the crash leaves its verification's folder";

    ServerProcess again({"--db=" + db, "--test-seed=1", "--workers=1"}, true, {"TMPDIR=" + tmp});
    const json run = WaitDecided(again, id);
    EXPECT_EQ(run["status"], "accepted") << run.dump() << again.Log();
    EXPECT_TRUE(VerifyFolders(tmp).empty()) << again.Log();
    EXPECT_NE(again.Log().find("freed the leases of worker"), std::string::npos) << again.Log();
}

}  // namespace
}  // namespace servertest
