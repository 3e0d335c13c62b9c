// SPDX-License-Identifier: MIT
// fuzz/fuzz_machine.h: what the fuzz targets share: a private directory, the input as a file,
// and a headless machine whose way out is an exception the target catches.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "platform/machine.h"
#include "support/forwarding_machine.h"

namespace fuzz {

struct ExitCalled {
    int code;
};

// Passes every call on to a headless machine, except that Exit throws and the console is
// silent; it knows which files are open, so a run that stops half-way leaks no handles.
class FuzzMachine : public fizztest::ForwardingMachine {
public:
    explicit FuzzMachine(std::unique_ptr<platform::Machine> inner)
        : ForwardingMachine(std::move(inner)) {}

    void CloseLeftovers() {
        for (const int fd : open_) Inner().CloseFile(platform::FileHandle{fd});
        open_.clear();
    }
    std::size_t OpenCount() const { return open_.size(); }

    void ConsoleWrite(std::string_view, std::uint8_t, std::uint8_t) override {}
    void ConsoleNewLine() override {}
    void ReportError(std::string_view) override {}
    std::uint8_t* TakeBlock(std::size_t bytes) override {
        if (bytes > FreeMemory()) throw ExitCalled{12};  // the machine would stop here
        return ForwardingMachine::TakeBlock(bytes);
    }
    int OpenFile(const std::string& name, platform::OpenMode mode,
                 platform::FileHandle& file) override {
        const int error = ForwardingMachine::OpenFile(name, mode, file);
        if (error == 0) open_.insert(file.fd);
        return error;
    }
    int CloseFile(platform::FileHandle file) override {
        open_.erase(file.fd);
        return ForwardingMachine::CloseFile(file);
    }
    [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }

private:
    std::set<int> open_;
};

// A fresh directory per process, so that parallel jobs never share a file.
inline const std::string& WorkDir() {
    static std::string dir = [] {
        // Memory-backed when there is such a place: every run writes its input to a file.
        std::error_code none;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", none)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string d = (base / "fizz-fuzz-XXXXXX").string();
        if (mkdtemp(d.data()) == nullptr) std::abort();
        return d;
    }();
    static const bool cleanup = std::atexit([] {
                                    std::error_code ignored;
                                    std::filesystem::remove_all(WorkDir(), ignored);
                                }) == 0;
    (void)cleanup;
    return dir;
}

// The game's files have fixed names in the current directory, so each run goes into the work
// directory and comes back out: libFuzzer's own paths may be relative.
class InWorkDir {
public:
    InWorkDir() : back_(std::filesystem::current_path()) {
        if (chdir(WorkDir().c_str()) != 0) std::abort();
    }
    ~InWorkDir() {
        if (chdir(back_.c_str()) != 0) std::abort();
    }
    InWorkDir(const InWorkDir&) = delete;
    InWorkDir& operator=(const InWorkDir&) = delete;

private:
    std::filesystem::path back_;
};

// One machine per process; its pool and DAC carry over from input to input.
inline FuzzMachine& Machine() {
    static FuzzMachine* machine = [] {
        platform::Options options;
        options.headless = true;
        return new FuzzMachine(platform::CreateHeadlessMachine(options).value());
    }();
    return *machine;
}

inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

inline std::vector<std::uint8_t> ReadWhole(const char* name) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return bytes;
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

// The loaders must give back every block and close every file, whatever the input.
inline void CheckNothingLeft(FuzzMachine& machine, std::size_t freeBefore) {
    if (machine.OpenCount() != 0 || machine.FreeMemory() != freeBefore) __builtin_trap();
}

}  // namespace fuzz
