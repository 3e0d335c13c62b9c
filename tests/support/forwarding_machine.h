// SPDX-License-Identifier: MIT
// support/forwarding_machine.h: a machine that passes every call on to another one, so a test
// machine overrides only the few calls it changes or watches.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace fizztest {

// Hands calls to an inner machine through one pointer, with arguments and results unchanged, so a
// subclass can replace a single call and leave the rest as they were. A subclass that still wants
// the original behaviour calls the same method on Inner(). The inner machine is either borrowed or
// owned, and the forwarding is the same in both cases. Interception works from the outside only:
// when the inner machine calls its own methods, those calls do not come back through a subclass's
// overrides.
class ForwardingMachine : public platform::Machine {
public:
    // Borrows the machine: owned_ stays empty, so inner must outlive this object.
    explicit ForwardingMachine(platform::Machine& inner) : inner_(&inner) {}
    // Takes the machine over and destroys it together with this object. Members are initialised in
    // the order they are declared, so owned_ must stay declared above inner_, or owned_.get()
    // would be read before owned_ exists. A null pointer here leaves inner_ null, and the first
    // forwarded call would dereference it.
    explicit ForwardingMachine(std::unique_ptr<platform::Machine> owned)
        : owned_(std::move(owned)), inner_(owned_.get()) {}

    platform::Machine& Inner() { return *inner_; }
    const platform::Machine& Inner() const { return *inner_; }

    void SetVideoMode(platform::VideoMode mode) override { inner_->SetVideoMode(mode); }
    platform::VideoMode CurrentVideoMode() const override { return inner_->CurrentVideoMode(); }
    // The caller gets the inner machine's pointer and writes through it directly, so a subclass
    // does not see the single bytes change.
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

    // The hook and its context are passed down as they are, so key events do not travel through
    // this class. A subclass that wants to see them has to register a hook of its own here and
    // call the given one from it.
    void HookKeyboard(platform::KeyboardHook hook, void* context) override {
        inner_->HookKeyboard(hook, context);
    }
    void UnhookKeyboard() override { inner_->UnhookKeyboard(); }
    void PollKeyboard() override { inner_->PollKeyboard(); }
    bool QuitAsked() override { return inner_->QuitAsked(); }
    void TypingText(bool typing) override { inner_->TypingText(typing); }

    void ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) override {
        inner_->ConsoleWrite(text, fg, bg);
    }
    void ConsoleNewLine() override { inner_->ConsoleNewLine(); }
    void ReportError(std::string_view line) override { inner_->ReportError(line); }

    std::size_t FreeMemory() const override { return inner_->FreeMemory(); }
    // A block comes from the inner machine and goes back to it, so a subclass that supplies its
    // own blocks in TakeBlock has to override GiveBlock as well.
    std::uint8_t* TakeBlock(std::size_t bytes) override { return inner_->TakeBlock(bytes); }
    void GiveBlock(std::uint8_t* block) override { inner_->GiveBlock(block); }

    // The handle is filled in by the inner machine, so the later read, write, seek and close calls
    // must reach that same machine.
    int OpenFile(const std::string& name, platform::OpenMode mode,
                 platform::FileHandle& file) override {
        return inner_->OpenFile(name, mode, file);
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
    int CloseFile(platform::FileHandle file) override { return inner_->CloseFile(file); }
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

    // Returning from a [[noreturn]] function is undefined behaviour, so the abort ends the process
    // even if an inner Exit came back.
    [[noreturn]] void Exit(int code) override {
        inner_->Exit(code);
        std::abort();  // the inner machine never returns from Exit
    }

private:
    std::unique_ptr<platform::Machine> owned_;  // empty when the inner machine is someone else's
    platform::Machine* inner_;
};

}  // namespace fizztest
