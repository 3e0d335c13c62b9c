// unit/image/faulty_files.h: a machine that passes every call on, failing one chosen file call.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace fixture {

struct FileFault {
    std::string call;  // "OpenFile", "ReadFile", "SeekFile", "FileSize" or "CloseFile"
    int nth = 0;       // which call of that kind fails, from 1; 0: none
    int error = 0;     // what it returns; nothing is read by a failing read
};

class FaultyFiles : public platform::Machine {
public:
    FaultyFiles(platform::Machine& inner, FileFault fault)
        : inner_(inner), fault_(std::move(fault)) {}

    int openFiles = 0;                 // opened and not yet closed
    bool dacLoadedAtLastRead = false;  // after a good load the last read is the data part

    void SetVideoMode(platform::VideoMode mode) override { inner_.SetVideoMode(mode); }
    platform::VideoMode CurrentVideoMode() const override { return inner_.CurrentVideoMode(); }
    std::uint8_t* VideoMemory() override { return inner_.VideoMemory(); }
    void VideoMemoryWritten() override { inner_.VideoMemoryWritten(); }
    void SetDac(std::uint8_t index, platform::Rgb colour) override { inner_.SetDac(index, colour); }
    platform::Rgb GetDac(std::uint8_t index) override { return inner_.GetDac(index); }
    const std::uint8_t* RomFontGlyphs(platform::RomFont font) override {
        return inner_.RomFontGlyphs(font);
    }
    void LoadDac(const platform::Dac& colours) override {
        dacLoaded_ = true;
        inner_.LoadDac(colours);
    }
    void WaitRetrace() override { inner_.WaitRetrace(); }
    void WaitMs(unsigned ms) override { inner_.WaitMs(ms); }
    std::uint64_t NowUs() override { return inner_.NowUs(); }
    void HookKeyboard(platform::KeyboardHook hook, void* context) override {
        inner_.HookKeyboard(hook, context);
    }
    void UnhookKeyboard() override { inner_.UnhookKeyboard(); }
    void PollKeyboard() override { inner_.PollKeyboard(); }
    bool QuitAsked() override { return inner_.QuitAsked(); }
    void ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) override {
        inner_.ConsoleWrite(text, fg, bg);
    }
    void ConsoleNewLine() override { inner_.ConsoleNewLine(); }
    void ReportError(std::string_view line) override { inner_.ReportError(line); }
    std::size_t FreeMemory() const override { return inner_.FreeMemory(); }
    std::uint8_t* TakeBlock(std::size_t bytes) override { return inner_.TakeBlock(bytes); }
    void GiveBlock(std::uint8_t* block) override { inner_.GiveBlock(block); }

    int OpenFile(const std::string& name, platform::OpenMode mode,
                 platform::FileHandle& file) override {
        if (Fails("OpenFile")) return fault_.error;
        const int error = inner_.OpenFile(name, mode, file);
        if (error == 0) ++openFiles;
        return error;
    }
    int ReadFile(platform::FileHandle file, void* buffer, std::size_t bytes,
                 std::size_t& got) override {
        dacLoadedAtLastRead = dacLoaded_;
        if (Fails("ReadFile")) {
            got = 0;
            return fault_.error;
        }
        return inner_.ReadFile(file, buffer, bytes, got);
    }
    int WriteFile(platform::FileHandle file, const void* data, std::size_t bytes) override {
        return inner_.WriteFile(file, data, bytes);
    }
    int SeekFile(platform::FileHandle file, std::uint64_t offset) override {
        if (Fails("SeekFile")) return fault_.error;
        return inner_.SeekFile(file, offset);
    }
    int FileSize(platform::FileHandle file, std::uint64_t& size) override {
        if (Fails("FileSize")) return fault_.error;
        return inner_.FileSize(file, size);
    }
    int SyncFile(platform::FileHandle file) override { return inner_.SyncFile(file); }
    int CloseFile(platform::FileHandle file) override {
        // A failing close still gives the handle back, as DOS does.
        --openFiles;
        const int error = inner_.CloseFile(file);
        return Fails("CloseFile") ? fault_.error : error;
    }
    int ReplaceFile(const std::string& name, platform::ReplaceMode mode,
                    const platform::FileEditor& edit) override {
        return inner_.ReplaceFile(name, mode, edit);
    }
    std::string ErrorText(int error) const override { return inner_.ErrorText(error); }
    std::string FullPath(const std::string& name) const override { return inner_.FullPath(name); }
    void SeedRandom() override { inner_.SeedRandom(); }
    std::uint32_t Random(std::uint32_t n) override { return inner_.Random(n); }
    const std::vector<std::string>& Arguments() const override { return inner_.Arguments(); }
    void Int2F(platform::Registers& regs) override { inner_.Int2F(regs); }
    std::uint8_t* ConventionalMemory() override { return inner_.ConventionalMemory(); }
    std::uint16_t ConventionalSegment() const override { return inner_.ConventionalSegment(); }
    [[noreturn]] void Exit(int code) override {
        inner_.Exit(code);
        std::abort();  // the inner machine never returns from Exit
    }

private:
    bool Fails(const std::string& call) {
        if (call != fault_.call) return false;
        return ++seen_ == fault_.nth;
    }

    platform::Machine& inner_;
    FileFault fault_;
    int seen_ = 0;
    bool dacLoaded_ = false;
};

}  // namespace fixture
