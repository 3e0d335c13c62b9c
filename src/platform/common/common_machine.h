// platform/common/common_machine.h: the parts of the emulated PC that the windowed and headless machines share.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/config/options.h"
#include "platform/host/game_paths.h"
#include "platform/machine.h"
#include "platform/pc/dac_colour.h"
#include "platform/pc/memory_pool.h"
#include "platform/pc/random.h"
#include "platform/pc/script.h"
#include "platform/pc/terminal.h"
#include "platform/pc/text_screen.h"
#include "platform/replay/session.h"

namespace platform {

namespace cdrom {
class Extension;
}

// What the display shows, as DAC indices: 320 x 200 in graphics mode, 640 x 400 in text mode.
struct DisplayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
};

// A derived machine adds its clock (WaitRetrace, WaitMs, NowUs, VideoMemoryWritten), its key
// source (PollKeyboard, feeding DeliverKeyByte) and, if it has one, a display. It calls
// EventPoint(now) on entry to every wait, retrace wait and key read, before its clock moves.
class CommonMachine : public Machine, private replay::Host {
public:
    // Installs the SIGINT/SIGTERM quit requests, reads --script and creates the CD extension.
    // A script or disc image that cannot be used: one line on stderr, exit 64.
    explicit CommonMachine(const Options& options);
    ~CommonMachine() override;
    CommonMachine(const CommonMachine&) = delete;
    CommonMachine& operator=(const CommonMachine&) = delete;

    void SetVideoMode(VideoMode mode) override;
    VideoMode CurrentVideoMode() const override;
    std::uint8_t* VideoMemory() override;
    void SetDac(std::uint8_t index, Rgb colour) override;
    Rgb GetDac(std::uint8_t index) override;
    void LoadDac(const Dac& colours) override;
    const std::uint8_t* RomFontGlyphs(RomFont font) override;

    void HookKeyboard(KeyboardHook hook, void* context) override;
    void UnhookKeyboard() override;
    bool QuitAsked() override;

    void ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) override;
    void ConsoleNewLine() override;
    void ReportError(std::string_view line) override;

    std::size_t FreeMemory() const override;
    std::uint8_t* TakeBlock(std::size_t bytes) override;
    void GiveBlock(std::uint8_t* block) override;

    int OpenFile(const std::string& name, OpenMode mode, FileHandle& file) override;
    int ReadFile(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) override;
    int WriteFile(FileHandle file, const void* data, std::size_t bytes) override;
    int SeekFile(FileHandle file, std::uint64_t offset) override;
    int FileSize(FileHandle file, std::uint64_t& size) override;
    int SyncFile(FileHandle file) override;
    int CloseFile(FileHandle file) override;
    int ReplaceFile(const std::string& name, ReplaceMode mode, const FileEditor& edit) override;
    std::string ErrorText(int error) const override;
    std::string FullPath(const std::string& name) const override;

    void SeedRandom() override;
    std::uint32_t Random(std::uint32_t n) override;

    const std::vector<std::string>& Arguments() const override;

    void Int2F(Registers& regs) override;
    std::uint8_t* ConventionalMemory() override;
    std::uint16_t ConventionalSegment() const override;

    // A line for the player, shown over the window's picture for a moment (never in video
    // memory); any thread may post one. A machine without a window has nowhere to show it.
    virtual void ShowNotice(const std::string& text) { (void)text; }

    // Finishes the outputs (CD log and audio, stdout, terminal colours) and ends the process.
    // Safe from anywhere, also while it runs (a nested call ends at once with its code).
    [[noreturn]] void Exit(int code) override;

    // An 8-bit indexed PNG of what the display shows, PLTE of all 256 DAC entries.
    // Returns 0 or an errno; error then holds a one-line reason.
#if FIZZ_WITH_PNG
    int WriteSnapshot(const std::string& path, std::string& error) const;
#endif
    void RenderDisplay(DisplayImage& image) const;
    const Dac& DacColours() const { return dac_; }
    const TextScreen& Text() const { return text_; }
    const Options& MachineOptions() const { return options_; }
    // Absolute: where the program keeps what it writes (scores, screenshots, replays).
    const std::string& GameDirectory() const { return paths_.gameDir; }
    const GamePaths& Paths() const { return paths_; }

protected:
    // Applies every script event due at nowUs in file order (key bytes, snap, close), then ends
    // the run with exit 124 when --max-time has been reached. Called on every key read, so
    // the common case (nothing due) is one comparison.
    void EventPoint(std::uint64_t nowUs) {
        replay_.CountEventPoint(nowUs);
        if (nowUs >= nextDueUs_) EventsDue(nowUs);
        replay_.EventPointDone();
    }
    // When EventPoint next has something to do: the next script event or --max-time.
    std::uint64_t NextEventDueUs() const { return nextDueUs_; }
    // One byte from the keyboard controller: to the hook, or dropped when none is installed.
    // While a replay plays, these live bytes do not reach the game.
    void DeliverKeyByte(std::uint8_t byte);
    // The last step of every PollKeyboard, right before the game reads the table: replays
    // number their events by these reads.
    void KeyRead() { replay_.KeyRead(); }
    // Watching a replay in real time: the clock this key read may go on at (0: now), and
    // whether the machine's own idle naps are off for it.
    std::uint64_t ReplayReadNotBeforeUs(std::uint64_t nowUs) { return replay_.ReadNotBeforeUs(nowUs); }
    bool ReplayPacesReads() const { return replay_.PacedWatch(); }
    // A key the window keeps from the game, as its make or break code: it may stop a replay.
    void WindowKeyByte(std::uint8_t byte) { replay_.WindowKeyByte(byte); }
    bool Replaying() const { return replay_.Replaying(); }
    // Window close and the like; SIGINT and SIGTERM arrive here on their own.
    void RequestQuit() { quitRequested_ = true; }
    cdrom::Extension& CdExtension() { return *extension_; }

    // Called by HookKeyboard and UnhookKeyboard: drop key bytes the derived source still holds.
    virtual void DiscardPendingKeys() {}
    // First step of Exit: stop the audio device, close the window.
    virtual void ReleaseDevices() {}
    // A machine that keeps its files its own way (the page) reports each replace of the score
    // file here, as ReplaceFile does: replays and the board take the entry it placed from it.
    void NoteScoreFileAccess() { replay_.ScoreFileAccess(); }
    void NoteScoreFileReplaced(bool updated, std::string_view before, std::string_view after) {
        replay_.ScoreFileReplaced(updated, before, after);
    }
    // A game's new top-ten entry was saved (not while a replay plays): the board's moment.
    virtual void TopTenEntrySaved(const replay::TableEntry& entry, const std::function<std::string()>& replaySoFar) {
        (void)entry;
        (void)replaySoFar;
    }

private:
    [[noreturn]] void FinishAndExit(int code, std::uint64_t endUs);
    void DeliverToGame(std::uint8_t byte) override;
    std::string ScreenDigest() override;
    std::uint64_t RunTimeUs() override { return NowUs(); }
    [[noreturn]] void EndRun(int code) override { FinishAndExit(code, NowUs()); }
    void EntrySaved(const replay::TableEntry& entry, const std::function<std::string()>& replaySoFar) override {
        TopTenEntrySaved(entry, replaySoFar);
    }
    // A bare name the game gives, as a path: a replay keeps its score file elsewhere.
    std::string PathOf(const std::string& name, bool reading) const {
        return GameFilePath(paths_, replay_.MapFileName(name), reading);
    }
    void EventsDue(std::uint64_t nowUs);
    void UpdateNextDue();
    void ApplyScriptEvent(const ScriptEvent& event);

    Options options_;
    GamePaths paths_;
    VideoMode mode_ = VideoMode::Text;
    std::vector<std::uint8_t> videoMemory_;
    Dac dac_{};
    TextScreen text_;
    TerminalMirror terminal_;
    MemoryPool pool_;
    RandomGenerator random_;
    bool randomSeeded_ = false;
    std::vector<std::uint8_t> conventional_;
    std::unique_ptr<cdrom::Extension> extension_;
    Script script_;
    std::size_t nextEvent_ = 0;
    std::optional<std::uint64_t> maxTimeUs_;
    std::uint64_t nextDueUs_ = 0;  // the next script event's time or --max-time, the sooner
    KeyboardHook hook_ = nullptr;
    void* hookContext_ = nullptr;
    bool quitRequested_ = false;
    bool exiting_ = false;
    replay::Session replay_;
    int scoreReadFd_ = -1;  // the score file opened for reading, until its first read
};

}  // namespace platform
