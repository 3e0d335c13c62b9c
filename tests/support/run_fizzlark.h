// SPDX-License-Identifier: MIT
// support/run_fizzlark.h: runs the real fizzlark binary headless, as end-to-end tests drive it.
#pragma once
#include <string>
#include <vector>

namespace fizztest {

struct RunResult {
    int exitCode = -1;  // the exit status; 128 + N when killed by signal N; -1 on a hang
    std::string stdoutText;
    std::string stderrText;
    std::string scriptPath;  // where the script was written (empty without one); gone after the run
};

// Runs FIZZ_BINARY in workDir with --headless first, then args. A non-empty scriptText is
// written to a temporary file outside workDir and passed as --script=PATH. stdin is /dev/null.
// A run still going after 5 minutes of wall time is killed (exitCode -1). environment holds
// NAME=VALUE settings added to the child's.
RunResult RunFizzlark(const std::vector<std::string>& args, const std::string& scriptText,
                      const std::string& workDir, const std::vector<std::string>& environment = {});

// Runs binary with exactly these arguments in workDir, as RunFizzlark does. Each environment entry
// NAME=VALUE is set in the child, a bare NAME is removed.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& workDir, const std::vector<std::string>& environment);

// Whether a library preloaded into the binary (support/syscall_shim.c) sees its calls: under
// AddressSanitizer the runtime's own interceptors come first, and fault tests must skip.
inline bool PreloadWorks() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}
#define FIZZ_SKIP_WITHOUT_PRELOAD() \
    if (!fizztest::PreloadWorks())  \
    GTEST_SKIP() << "a preloaded library is not seen under the sanitizer"

// A fresh empty directory, removed with everything in it when this goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers; ReadFileBytes gives "" for a missing file, WriteFileBytes returns success.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// Script lines for a key pressed at t ms and let go 40 ms later.
inline std::string Tap(int t, const std::string& key) {
    return std::to_string(t) + " down " + key + "\n" + std::to_string(t + 40) + " up " + key + "\n";
}

}  // namespace fizztest
