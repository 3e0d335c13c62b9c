// SPDX-License-Identifier: MIT
// Inputs that would hang or exhaust the program: special files as options, endless or huge
// inputs, a host that runs out of memory, a CD log that cannot be written.
#include <sys/stat.h>

#include "e2e.h"

namespace e2e {
namespace {

const std::vector<std::string> kNoAllocationOverAMegabyte = {
    "LD_PRELOAD=" FIZZ_SHIM, "FIZZ_FAIL_ALLOC_OVER=1000000",
    "ASAN_OPTIONS=verify_asan_link_order=0"};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each refused at once with one line: exit 64, never a hang or a flood.
TEST(InputsEndToEnd, SpecialOrHugeInputsAreRefusedBeforeAnythingStarts) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    std::string big = "# a comment line of sixty-four bytes, over and over and over...\n";
    while (big.size() <= (1u << 20)) big += big;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("big.txt"), big));
    std::string fits = big.substr(0, 1u << 20);
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fits.txt"), fits));
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"--script=" + dir.File("big.txt")},
         64,
         "big.txt: larger than 1 MiB, too large for a script"},
        {{"--script=/dev/zero"}, 64, "--script=/dev/zero: is a device or FIFO, not a file"},
        {{"--script=" + dir.File("fifo")}, 64, "fifo: is a device or FIFO, not a file"},
        {{"--cdrom=/dev/zero"}, 64, "--cdrom=/dev/zero: is a device or FIFO, not a file"},
        {{"--cdrom=" + dir.File("fifo")}, 64, "fifo: is a device or FIFO, not a file"},
        {{"--cd-log=" + dir.File("fifo")}, 64, "fifo: not a regular file"},  // nobody reads it
        {{"--audio-out=" + dir.File("fifo")}, 64, "fifo: not a regular file"},
        {{"--script=" + dir.File("fits.txt"), "--max-time=10"}, 124, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--seed=1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.exit == 64) args.push_back("--max-time=100");
        const RunResult r = RunFizzlark(args, "", dir.Path());
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << "\n" << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << c.args[0] << "\n"
                                                                   << r.stderrText;
        if (c.exit == 64) {
            EXPECT_EQ(Count(r.stderrText, "\n"), 1u) << c.args[0] << "\n" << r.stderrText;
        }
    }
}

// The CD log on a full disk: one line saying so, and the game goes on to its normal end.
TEST(InputsEndToEnd, CdLogWriteErrorsAreReportedOnce) {
    TempDir dir;
    const RunResult r = RunFizzlark(Args(1, {"--cd-log=/dev/full"}),
                                    "0 down Esc\n4000 down Alt\n4000 down X\n", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Count(r.stderrText, "--cd-log=/dev/full: the disk is full"), 1u) << r.stderrText;
    EXPECT_EQ(Count(r.stderrText, "\n"), 1u) << r.stderrText;
    const RunResult devNull = RunFizzlark(Args(1, {"--cd-log=/dev/null"}),
                                          "0 down Esc\n4000 down Alt\n4000 down X\n", dir.Path());
    EXPECT_EQ(devNull.exitCode, 0) << devNull.stderrText;
    EXPECT_EQ(devNull.stderrText, "") << "a device is a fine log";
}

// The host refusing memory is the pool's "no": one line and exit 12, never std::bad_alloc's abort.
TEST(InputsEndToEnd, HostOutOfMemoryEndsWithExit12NotAnAbort) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    // A picture whose data part needs a 2 MB block, inside the largest free memory allowed.
    std::string pcx(128, '\0');
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx += std::string(2000000, '\x01');
    pcx += '\x0c';
    pcx += std::string(768, '\0');
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.002"), pcx));
    const RunResult picture = RunFizzlark(Args(1, {"--free-memory=4194304"}), "0 down Esc\n",
                                          dir.Path(), kNoAllocationOverAMegabyte);
    EXPECT_EQ(picture.exitCode, 12) << picture.stderrText;
    EXPECT_NE(picture.stderrText.find("out of memory"), std::string::npos) << picture.stderrText;

    // A script that fits the cap but not the host: the string holding it cannot grow.
    std::string script;
    while (script.size() < 900000)
        script += "# filler that makes the script large but still allowed\n";
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("script.txt"), script));
    std::filesystem::remove(dir.File("fizzlark.002"));
    const RunResult host = RunFizzlark(Args(1, {"--script=" + dir.File("script.txt")}), "",
                                       dir.Path(), kNoAllocationOverAMegabyte);
    EXPECT_EQ(host.exitCode, 12) << host.stderrText;
    EXPECT_EQ(host.stderrText, "fizzlark: out of memory\n");
}

}  // namespace
}  // namespace e2e
