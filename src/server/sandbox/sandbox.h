// SPDX-License-Identifier: MIT
// server/sandbox/sandbox.h: runs a program in a child that can touch only its own folder, has no
// network, and is killed at its CPU, memory or wall-time limit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct SandboxLimits {
    int cpuSeconds = 60;
    std::uint64_t addressSpace = std::uint64_t{1}
                                 << 30;  // 0: no limit (sanitizer builds reserve terabytes)
    int wallSeconds = 120;
    std::uint64_t fileBytes = std::uint64_t{16} << 20;
};

struct SandboxResult {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it (SIGXCPU, or SIGKILL at the wall-time limit)
    bool wallTimeOut = false;
    std::string stdoutText, stderrText;  // the first MiB of each
    double cpuSeconds = 0;
};

// Whether the kernel confines files (Landlock); without it only the other limits hold.
bool FilesConfined();

// Runs `binary` with `args` in `workDir` (which it may change), reading nothing but `readable`
// (files or folders) and the system's libraries. Throws std::runtime_error if no child could be made.
SandboxResult RunSandboxed(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& workDir, const std::vector<std::string>& readable,
                           const SandboxLimits& limits);

}  // namespace server
