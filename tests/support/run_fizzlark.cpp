// SPDX-License-Identifier: MIT
// support/run_fizzlark.cpp: the headless binary's runs, temporary folders and whole files.
#include "support/run_fizzlark.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fizztest {

namespace {

// Prepares what a headless run needs on disk and passes the run itself to RunProgram. Script text
// goes into a temporary file that exists just for the length of the run, while TempDir holds a
// folder for as long as the object lives. Both are placed under TMPDIR, or under /tmp when that is
// unset or empty.
std::string WriteScript(const std::string& text) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fizz-script-XXXXXX";
    // mkstemp replaces the X's in place, so pattern holds the real path afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return "";
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return pattern;
}

}  // namespace

RunResult RunFizzlark(const std::vector<std::string>& args, const std::string& scriptText,
                      const std::string& workDir, const std::vector<std::string>& environment) {
    std::string scriptPath;
    std::vector<std::string> words = {"--headless"};
    if (!scriptText.empty()) {
        scriptPath = WriteScript(scriptText);
        words.push_back("--script=" + scriptPath);
    }
    words.insert(words.end(), args.begin(), args.end());
    RunResult result = RunProgram(FIZZ_BINARY, words, workDir, environment);
    result.scriptPath = scriptPath;
    // RunProgram has waited for the child by now, so the script is no longer needed;
    // result.scriptPath keeps the name for comparing with output.
    if (!scriptPath.empty()) unlink(scriptPath.c_str());
    return result;
}

TempDir::TempDir() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fizz-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    // A failed mkdtemp leaves path_ empty, and then there is nothing to remove.
    if (path_.empty()) return;
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For a missing file nothing is inserted, and text stays empty.
    text << in.rdbuf();
    return text.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace fizztest
