// SPDX-License-Identifier: MIT
// The verification sandbox: its own folder only, no network, killed at its limits, and every way
// out a program inside tries refused (a probe of our own tries each).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "server/sandbox/sandbox.h"
#include "support/run_fizzlark.h"

namespace {

using server::RunSandboxed;
using server::SandboxLimits;

// Limits a test leaves unset keep their defaults, so each limit test changes one field and can pin
// the outcome on it. The child works in `dir`, which the caller must keep alive until the result
// is back.
server::SandboxResult Probe(const fizztest::TempDir& dir, const std::vector<std::string>& args,
                            SandboxLimits limits = {}) {
    return RunSandboxed(FIZZ_SANDBOX_PROBE, args, dir.Path(), {}, limits);
}

// "NAME refused" / "NAME WORKED" lines, by name.
std::map<std::string, std::string> Escapes(const std::string& text) {
    // Words are read in pairs: "fork refused" then "network WORKED" gives two entries. A name
    // reported twice keeps its last verdict, and one never reported is absent, so callers check
    // `count` before `at`.
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    std::string name, what;
    while (lines >> name >> what) out[name] = what;
    return out;
}

TEST(Sandbox, TheChildWritesItsOwnFolderAndNothingElse) {
    // Confinement of files rests on Landlock; without it the write to `outside` below could
    // succeed and prove nothing about the sandbox.
    if (!server::FilesConfined()) GTEST_SKIP() << "this kernel has no Landlock";
    fizztest::TempDir dir, outside;
    const std::string target = outside.File("written");
    const auto r = Probe(dir, {"files", target, outside.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutText, "inside\n1\n1\n2\n") << r.stderrText;
    // Checked from this process, so the verdict does not rest on what the probe says of itself.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Sandbox, TheChildHasNoNetwork) {
    // A listener here that the child is asked to reach.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind takes any free one and parallel test runs do not collide;
    // getsockname reads the chosen number back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept: the kernel completes a loopback connection into the backlog, which is
    // enough for the probe's connect to succeed.
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    fizztest::TempDir dir;
    const auto r = Probe(dir, {"connect", std::to_string(port)});
    // The same probe outside the sandbox does connect, so the refusal is the sandbox's.
    const fizztest::RunResult free =
        fizztest::RunProgram(FIZZ_SANDBOX_PROBE, {"connect", std::to_string(port)}, dir.Path(), {});
    // The listener must outlive both runs. Closed earlier, it would make a plain connect fail too,
    // and the refusal inside would show nothing.
    close(listener);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText.find("connected"), std::string::npos);
    EXPECT_NE(free.stdoutText.find("connected"), std::string::npos);
}

TEST(Sandbox, TheChildIsKilledAtItsCpuAndWallLimits) {
    fizztest::TempDir dir;
    SandboxLimits cpu;
    // The spinning probe burns CPU without pause, so one second of CPU comes long before a
    // generous wall limit would matter.
    cpu.cpuSeconds = 1;
    const auto spin = Probe(dir, {"spin"}, cpu);
    // A soft CPU limit ends a process with SIGXCPU and a hard one with SIGKILL, so either signal
    // counts.
    EXPECT_TRUE(spin.signal == SIGXCPU || spin.signal == SIGKILL) << spin.signal;
    // A tenth of a second of slack under the limit of 1, yet enough to show that the child really
    // ran until its CPU time was spent.
    EXPECT_GE(spin.cpuSeconds, 0.9);
    SandboxLimits wall;
    wall.wallSeconds = 1;
    // A sleeper uses next to no CPU, so only the wall clock can end it before its 30 seconds are
    // up.
    const auto sleeper = Probe(dir, {"sleep", "30"}, wall);
    EXPECT_TRUE(sleeper.wallTimeOut);
    EXPECT_EQ(sleeper.signal, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a huge range of addresses for its shadow memory, so a small
    // address space limit cannot be tested in such a build.
    SandboxLimits memory;
    // 64 << 20 is 67,108,864 bytes, about a third of the 200,000,000 asked for below.
    memory.addressSpace = 64 << 20;
    const auto big = Probe(dir, {"alloc", "200000000"}, memory);
    EXPECT_EQ(big.stdoutText.find("200000000"), std::string::npos)
        << "64 MiB of address space holds no 200 MB string";
#endif
}

TEST(Sandbox, EveryWayOutTheProbeTriesIsRefused) {
    fizztest::TempDir dir, outside;
    // Descriptors a server holds without close-on-exec: a file and a socket.
    const int file = open("/dev/null", O_RDONLY);
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(sock, 0);
    // The probe gets the descriptors as plain numbers, which mean the same files in a child only
    // if they were inherited across exec.
    const std::vector<std::string> args = {"escapes", outside.File("escaped"), std::to_string(file),
                                           std::to_string(sock)};
    const auto inside = Escapes(Probe(dir, args).stdoutText);
    const auto free =
        Escapes(fizztest::RunProgram(FIZZ_SANDBOX_PROBE, args, dir.Path(), {}).stdoutText);
    // Closed only after both runs, since each child has to be started while the two descriptors
    // are open here.
    close(file);
    close(sock);
    std::vector<std::string> ways = {
        "fork",          "inherited-fd", "network",      "unix-socket",  "read-parent-memory",
        "signal-parent", "setuid-root",  "runs-as-root", "capabilities", "new-namespace"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer build's filter lets its own leak checker trace the child.
    ways.push_back("ptrace-me");
#endif
    if (server::FilesConfined()) {
        ways.push_back("write-outside");
        ways.push_back("read-etc");
    }
    // A way missing from the output compares as "" and fails, so a probe that died before trying
    // everything cannot pass as confined.
    for (const std::string& way : ways)
        EXPECT_EQ(inside.count(way) ? inside.at(way) : "", "refused") << way;
    // Outside the sandbox the probe does get out, so each refusal above is the sandbox's.
    for (const char* way :
         {"fork", "inherited-fd", "network", "unix-socket", "signal-parent", "read-parent-memory"})
        EXPECT_EQ(free.count(way) ? free.at(way) : "", "WORKED") << way;
    // The file's existence alone decides nothing, because the run outside the sandbox was given
    // the same path; the probe's own report from inside has to agree.
    EXPECT_FALSE(std::filesystem::exists(outside.File("escaped")) && server::FilesConfined() &&
                 inside.count("write-outside") && inside.at("write-outside") == "WORKED");
}

TEST(Sandbox, ARootServersChildRunsAsNobodyWithNoCapabilities) {
    if (geteuid() != 0) GTEST_SKIP() << "not root here: the child keeps this user's own id";
    fizztest::TempDir dir, outside;
    const std::vector<std::string> args = {"escapes", outside.File("escaped")};
    const auto free =
        Escapes(fizztest::RunProgram(FIZZ_SANDBOX_PROBE, args, dir.Path(), {}).stdoutText);
    // Checked first, because a probe that had no root rights outside either would make the
    // refusals inside meaningless.
    ASSERT_EQ(free.at("runs-as-root"), "WORKED") << "the probe outside runs as root";
    ASSERT_EQ(free.at("capabilities"), "WORKED");
    const auto inside = Escapes(Probe(dir, args).stdoutText);
    for (const char* way : {"runs-as-root", "capabilities", "setuid-root"})
        EXPECT_EQ(inside.count(way) ? inside.at(way) : "", "refused") << way;
}

TEST(Sandbox, AProgramThatCannotStartIsAnError) {
    fizztest::TempDir dir;
    // A failed start surfaces as an exception, not as a result with an odd exit code that could be
    // taken for the program's own.
    EXPECT_THROW(RunSandboxed("/no/such/program", {}, dir.Path(), {}, {}), std::runtime_error);
}

}  // namespace
