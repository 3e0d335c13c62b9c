// SPDX-License-Identifier: MIT
// support/posix_run_program.cpp: fork and exec of the binary, both outputs captured through pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/clock.h"
#include "support/run_fizzlark.h"

namespace fizztest {

namespace {

// Starts a program with fork and execv and collects its two outputs until both pipes reach their
// end or the deadline passes. The child redirects its standard descriptors, changes folder and
// environment, then executes; the parent polls both pipes in one loop, so neither can fill up and
// block the child while the other is being read. Afterwards the parent reaps the child and turns
// its wait status into an exit code.
constexpr int kHangSeconds = 300;

double Seconds() { return static_cast<double>(platform::MonotonicNs()) / 1e9; }

}  // namespace

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& workDir, const std::vector<std::string>& environment) {
    RunResult result;
    std::vector<std::string> words = {binary};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not change from here until execv.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec drops the original pipe descriptors at execv, while the dup2 copies on 1 and 2
    // do not carry the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.stderrText = "RunFizzlark: pipe failed";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
            chdir(workDir.c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers that the child copied from the test
            // process.
            _exit(127);
        }
        for (const std::string& entry : environment) {
            // Splits at the first '=', so A=b=c sets A to b=c.
            const auto equals = entry.find('=');
            if (equals == std::string::npos) {
                unsetenv(entry.c_str());
            } else {
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With a write end still open here, read would never report the end of the output.
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(out[0]);
        close(err[0]);
        result.stderrText = "RunFizzlark: fork failed";
        return result;
    }

    const double deadline = Seconds() + kHangSeconds;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.stdoutText, &result.stderrText};
    int openPipes = 2;
    bool hung = false;
    while (openPipes > 0) {
        const double left = deadline - Seconds();
        if (left <= 0) {
            hung = true;
            kill(child, SIGKILL);
            break;
        }
        // The added millisecond keeps a small remainder from turning into a zero timeout: 0.0004 s
        // left gives 0 + 1 = 1 ms.
        const int ready = poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // goes on.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (hung) {
        result.exitCode = -1;
        result.stderrText += "\nRunFizzlark: killed after " + std::to_string(kHangSeconds) + " s\n";
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child ended by SIGKILL, signal 9, gives 137.
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

}  // namespace fizztest
