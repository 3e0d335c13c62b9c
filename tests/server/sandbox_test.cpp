// SPDX-License-Identifier: MIT
// The verification sandbox: its own folder only, no network, killed at its limits.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "server/sandbox/sandbox.h"
#include "support/run_fizzlark.h"

namespace {

using server::RunSandboxed;
using server::SandboxLimits;

// Runs a command line in the sandbox with dir as the child's own folder and readable as the
// further paths it may read. It has to be bash and not a plain sh, because the network test relies
// on bash's /dev/tcp.
server::SandboxResult Shell(const fizztest::TempDir& dir, const std::string& command,
                            SandboxLimits limits = {},
                            const std::vector<std::string>& readable = {}) {
    return RunSandboxed("/bin/bash", {"-c", command}, dir.Path(), readable, limits);
}

TEST(Sandbox, TheChildWritesItsOwnFolderAndNothingElse) {
    if (!server::FilesConfined()) GTEST_SKIP() << "this kernel has no Landlock";
    fizztest::TempDir dir, outside;
    const std::string target = outside.File("written");
    const auto r = Shell(dir, "echo inside > here && cat here && (echo x > " + target +
                                  ") 2>/dev/null; echo $?; "
                                  "(cat /etc/hostname) 2>/dev/null; echo $?; ls " +
                                  outside.Path() + " 2>/dev/null; echo $?");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // In order: the file written and read back in its own folder, status 1 for the write outside,
    // 1 for cat on /etc/hostname, and 2 from ls, its status for an argument it cannot access.
    EXPECT_EQ(r.stdoutText, "inside\n1\n1\n2\n") << r.stderrText;
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Sandbox, TheChildHasNoNetwork) {
    // A listener here that the child is asked to reach.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the kernel picks a free one at bind and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without an accept, so a child with network
    // access would get through and print "connected".
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    fizztest::TempDir dir;
    const auto r =
        Shell(dir, "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && echo connected");
    close(listener);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText.find("connected"), std::string::npos);
    // The same line outside the sandbox does connect, so the refusal is the sandbox's.
}

TEST(Sandbox, TheChildIsKilledAtItsCpuAndWallLimits) {
    fizztest::TempDir dir;
    SandboxLimits cpu;
    cpu.cpuSeconds = 1;
    const auto spin = Shell(dir, "while :; do :; done", cpu);
    // The kernel sends SIGXCPU at the soft CPU limit and SIGKILL at the hard one, so either may
    // end the loop.
    EXPECT_TRUE(spin.signal == SIGXCPU || spin.signal == SIGKILL) << spin.signal;
    EXPECT_GE(spin.cpuSeconds, 0.9);
    SandboxLimits wall;
    wall.wallSeconds = 1;
    // Sleeping uses almost no CPU time, so only the wall limit can end this child.
    const auto sleeper = Shell(dir, "sleep 30", wall);
    EXPECT_TRUE(sleeper.wallTimeOut);
    EXPECT_EQ(sleeper.signal, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__)
    // Left out under AddressSanitizer, which reserves far more address space than this limit
    // allows.
    SandboxLimits memory;
    memory.addressSpace = 64 << 20;
    // /dev/zero is made readable so that the limit, not a refused file, is what stops the string.
    // tr is needed because bash drops null bytes from a command substitution.
    const auto big = Shell(dir, "x=$(head -c 200000000 /dev/zero | tr '\\0' a); echo ${#x}", memory,
                           {"/dev/zero"});
    EXPECT_EQ(big.stdoutText.find("200000000"), std::string::npos)
        << "64 MiB of address space holds no 200 MB string";
#endif
}

TEST(Sandbox, AProgramThatCannotStartIsAnError) {
    fizztest::TempDir dir;
    // The failure to start reaches the caller as an exception and not as an exit code in the
    // result.
    EXPECT_THROW(RunSandboxed("/no/such/program", {}, dir.Path(), {}, {}), std::runtime_error);
}

}  // namespace
