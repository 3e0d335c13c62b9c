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

namespace fuzz {

struct ExitCalled {
    int code;
};

// Passes every call on to a headless machine, except that Exit throws and the console is
// silent; it knows which files are open, so a run that stops half-way leaks no handles.
class FuzzMachine : public platform::Machine {
public:
    explicit FuzzMachine(std::unique_ptr<platform::Machine> inner) : inner_(std::move(inner)) {}

    void CloseLeftovers() {
        for (const int fd : open_) inner_->CloseFile(platform::FileHandle{fd});
        open_.clear();
    }
    std::size_t OpenCount() const { return open_.size(); }

    void SetVideoMode(platform::VideoMode mode) override { inner_->SetVideoMode(mode); }
    platform::VideoMode CurrentVideoMode() const override { return inner_->CurrentVideoMode(); }
    std::uint8_t* VideoMemory() override { return inner_->VideoMemory(); }
    void VideoMemoryWritten() override { inner_->VideoMemoryWritten(); }
    void SetDac(std::uint8_t index, platform::Rgb colour) override {
        inner_->SetDac(index, colour);
    }
    platform::Rgb GetDac(std::uint8_t index) override { return inner_->GetDac(index); }
    void LoadDac(const platform::Dac& colours) override { inner_->LoadDac(colours); }
    const std::uint8_t* RomFontGlyphs(platform::RomFont font) override {
        return inner_->RomFontGlyphs(font);
    }
    void WaitRetrace() override { inner_->WaitRetrace(); }
    void WaitMs(unsigned ms) override { inner_->WaitMs(ms); }
    std::uint64_t NowUs() override { return inner_->NowUs(); }
    void HookKeyboard(platform::KeyboardHook hook, void* context) override {
        inner_->HookKeyboard(hook, context);
    }
    void UnhookKeyboard() override { inner_->UnhookKeyboard(); }
    void PollKeyboard() override { inner_->PollKeyboard(); }
    bool QuitAsked() override { return inner_->QuitAsked(); }
    void ConsoleWrite(std::string_view, std::uint8_t, std::uint8_t) override {}
    void ConsoleNewLine() override {}
    void ReportError(std::string_view) override {}
    std::size_t FreeMemory() const override { return inner_->FreeMemory(); }
    std::uint8_t* TakeBlock(std::size_t bytes) override {
        if (bytes > inner_->FreeMemory()) throw ExitCalled{12};  // the machine would stop here
        return inner_->TakeBlock(bytes);
    }
    void GiveBlock(std::uint8_t* block) override { inner_->GiveBlock(block); }
    int OpenFile(const std::string& name, platform::OpenMode mode,
                 platform::FileHandle& file) override {
        const int error = inner_->OpenFile(name, mode, file);
        if (error == 0) open_.insert(file.fd);
        return error;
    }
    int ReadFile(platform::FileHandle file, void* buffer, std::size_t bytes,
                 std::size_t& got) override {
        return inner_->ReadFile(file, buffer, bytes, got);
    }
    int WriteFile(platform::FileHandle file, const void* data, std::size_t bytes) override {
        return inner_->WriteFile(file, data, bytes);
    }
    int SeekFile(platform::FileHandle file, std::uint64_t offset) override {
        return inner_->SeekFile(file, offset);
    }
    int FileSize(platform::FileHandle file, std::uint64_t& size) override {
        return inner_->FileSize(file, size);
    }
    int SyncFile(platform::FileHandle file) override { return inner_->SyncFile(file); }
    int CloseFile(platform::FileHandle file) override {
        open_.erase(file.fd);
        return inner_->CloseFile(file);
    }
    int ReplaceFile(const std::string& name, platform::ReplaceMode mode,
                    const platform::FileEditor& edit) override {
        return inner_->ReplaceFile(name, mode, edit);
    }
    std::string ErrorText(int error) const override { return inner_->ErrorText(error); }
    std::string FullPath(const std::string& name) const override { return inner_->FullPath(name); }
    void SeedRandom() override { inner_->SeedRandom(); }
    std::uint32_t Random(std::uint32_t n) override { return inner_->Random(n); }
    const std::vector<std::string>& Arguments() const override { return inner_->Arguments(); }
    void Int2F(platform::Registers& regs) override { inner_->Int2F(regs); }
    std::uint8_t* ConventionalMemory() override { return inner_->ConventionalMemory(); }
    std::uint16_t ConventionalSegment() const override { return inner_->ConventionalSegment(); }
    [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }

private:
    std::unique_ptr<platform::Machine> inner_;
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
        return new FuzzMachine(platform::CreateHeadlessMachine(options));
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
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

// The loaders must give back every block and close every file, whatever the input.
inline void CheckNothingLeft(FuzzMachine& machine, std::size_t freeBefore) {
    if (machine.OpenCount() != 0 || machine.FreeMemory() != freeBefore) __builtin_trap();
}

}  // namespace fuzz
