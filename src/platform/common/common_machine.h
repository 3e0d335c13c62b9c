// SPDX-License-Identifier: MIT
// platform/common/common_machine.h: the parts of the emulated PC that the windowed and headless machines share.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/base/result.h"
#include "platform/cdrom/extension.h"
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

// What the display shows, as DAC indices: 320 x 200 in graphics mode, 640 x 400 in text mode.
struct DisplayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
};

// What a machine starts with: all that start-up reads, makes or opens and may refuse (the game
// directory, --script, the CD extension, the replay), had before the machine exists, so that a
// refusal is a result its caller reports and exits with, not an exit from a constructor.
struct MachineStart {
    Options options;  // as the run has them: a replay brings its own seed, word and free memory
    GamePaths paths;
    Script script;
    std::unique_ptr<cdrom::Extension> extension;
    std::unique_ptr<replay::Session> replay;
};

// Installs nothing yet. A game directory, script, disc image, CD log, audio output or replay
// that cannot be used fails with the one line the player is told (the program then exits 64);
// a disc named by the settings file only warns and is left out.
[[nodiscard]] Result<MachineStart> PrepareMachine(const Options& options);

// A derived machine adds its clock (NowUs and the hooks that let time pass), its key source
// (TakeInput, feeding DeliverKeyByte), its own file calls if the host's files are not POSIX
// ones, and, if it has one, a display. The waits, the key poll and the file calls themselves are
// final here: the event points, the replay's key-read count and the score file's bookkeeping
// happen on every machine, whatever its host does.
class CommonMachine : public Machine, private replay::Host {
public:
    // Installs the SIGINT/SIGTERM quit requests; whatever could refuse is already in start.
    explicit CommonMachine(MachineStart start);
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

    // Each an event point before the host lets time pass.
    void WaitRetrace() final;
    void WaitMs(unsigned ms) final;
    // An event point, then the host's input, then the read the replay counts.
    void PollKeyboard() final;
    void HookKeyboard(KeyboardHook hook, void* context) final;
    void UnhookKeyboard() final;
    bool QuitAsked() final;

    void ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) override;
    void ConsoleNewLine() override;
    void ReportError(std::string_view line) override;

    std::size_t FreeMemory() const override;
    std::uint8_t* TakeBlock(std::size_t bytes) override;
    void GiveBlock(std::uint8_t* block) override;

    int OpenFile(const std::string& name, OpenMode mode, FileHandle& file) final;
    int ReadFile(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) final;
    int WriteFile(FileHandle file, const void* data, std::size_t bytes) final;
    int SeekFile(FileHandle file, std::uint64_t offset) final;
    int FileSize(FileHandle file, std::uint64_t& size) final;
    int SyncFile(FileHandle file) final;
    int CloseFile(FileHandle file) final;
    int ReplaceFile(const std::string& name, ReplaceMode mode, const FileEditor& edit) final;
    std::string ErrorText(int error) const final;
    std::string FullPath(const std::string& name) const final;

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
    [[noreturn]] void Exit(int code) final;

    // An 8-bit indexed PNG of what the display shows, PLTE of all 256 DAC entries.
#if FIZZ_WITH_PNG
    Result<void> WriteSnapshot(const std::string& path) const;
#endif
    void RenderDisplay(DisplayImage& image) const;
    const Dac& DacColours() const { return dac_; }
    const TextScreen& Text() const { return text_; }
    const Options& MachineOptions() const { return options_; }
    const GamePaths& Paths() const { return paths_; }

protected:
    // What the host does. Elapse lets durationUs of machine time pass, ElapseToRetrace until
    // the display's next 70 Hz retrace; TakeInput hands the host's key bytes to DeliverKeyByte
    // just before the game reads its key table (and a virtual clock charges the read).
    virtual void Elapse(std::uint64_t durationUs) = 0;
    virtual void ElapseToRetrace() = 0;
    virtual void TakeInput(std::uint64_t nowUs) = 0;

    // The host's own file calls, on the path the game's name leads to in this run; each returns
    // 0 or an error number that HostErrorText explains. POSIX unless a host says otherwise.
    // name is the game's own, for a host that looks for it elsewhere too.
    virtual int HostOpen(const std::string& name, const std::string& path, OpenMode mode,
                         FileHandle& file);
    virtual int HostRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got);
    virtual int HostWrite(FileHandle file, const void* data, std::size_t bytes);
    virtual int HostSeek(FileHandle file, std::uint64_t offset);
    virtual int HostSize(FileHandle file, std::uint64_t& size);
    virtual int HostSync(FileHandle file);
    virtual int HostClose(FileHandle file);
    virtual int HostReplace(const std::string& path, ReplaceMode mode, const FileEditor& edit);
    virtual std::string HostErrorText(int error) const;

    // When EventPoint next has something to do: the next script event or --max-time.
    std::uint64_t NextEventDueUs() const { return nextDueUs_; }
    // One byte from the keyboard controller: to the hook, or dropped when none is installed.
    // While a replay plays, these live bytes do not reach the game.
    void DeliverKeyByte(std::uint8_t byte);
    // Watching a replay in real time: the clock this key read may go on at (0: now), and
    // whether the machine's own idle naps are off for it.
    std::uint64_t ReplayReadNotBeforeUs(std::uint64_t nowUs) {
        return replay_->ReadNotBeforeUs(nowUs);
    }
    bool ReplayPacesReads() const { return replay_->PacedWatch(); }
    bool Replaying() const { return replay_->Replaying(); }
    // Exit for a machine that could not start (no display): no replay is judged or recorded.
    [[noreturn]] void ExitUnstarted(int code);
    // The controls of a replay watched in real time; null when this run is no such thing.
    replay::Watch* Watching() { return replay_->Watching(); }
    // Window close and the like; SIGINT and SIGTERM arrive here on their own. Watching, the run
    // then goes on to its end at once, paused or not.
    void RequestQuit() {
        quitRequested_ = true;
        if (replay::Watch* watch = Watching()) watch->Stop();
    }
    // Before this process is started again: the replay's own files go.
    void ForgetReplayFiles() { replay_->DropStaging(); }
    // A quit asked for and not yet seen by the game (a watch paused in a wait looks here).
    bool QuitPending() const;
    // The window held the game for wallUs, its clock standing still: into the recording.
    void RecordHold(std::uint64_t wallUs) { replay_->Held(wallUs); }
    // Watching: the recording was held here for wallUs; a window shows it held that long.
    virtual void ShowRecordedHold(std::uint64_t wallUs) { (void)wallUs; }
    cdrom::Extension& CdExtension() { return *extension_; }

    // Called by HookKeyboard and UnhookKeyboard: drop key bytes the derived source still holds.
    virtual void DiscardPendingKeys() {}
    // First step of Exit: stop the audio device, close the window.
    virtual void ReleaseDevices() {}
    int ExitCode() const { return exitCode_; }
    // A game's new top-ten entry was saved (not while a replay plays): the board's moment.
    virtual void TopTenEntrySaved(const replay::TableEntry& entry,
                                  const std::function<std::string()>& replaySoFar) {
        (void)entry;
        (void)replaySoFar;
    }

private:
    // Applies every script event due at nowUs in file order (key bytes, snap, close), then ends
    // the run with exit 124 when --max-time has been reached. Called on every key read, so
    // the common case (nothing due) is one comparison.
    void EventPoint(std::uint64_t nowUs) {
        replay_->CountEventPoint(nowUs);
        if (nowUs >= nextDueUs_) EventsDue(nowUs);
        replay_->EventPointDone();
    }
    [[noreturn]] void FinishAndExit(int code, std::uint64_t endUs);
    void DeliverToGame(std::uint8_t byte) override;
    std::string ScreenDigest() override;
    std::uint64_t RunTimeUs() override { return NowUs(); }
    [[noreturn]] void EndRun(int code) override { FinishAndExit(code, NowUs()); }
    void EntrySaved(const replay::TableEntry& entry,
                    const std::function<std::string()>& replaySoFar) override {
        TopTenEntrySaved(entry, replaySoFar);
    }
    void ShowHold(std::uint64_t wallUs) override { ShowRecordedHold(wallUs); }
    // A bare name the game gives, as a path: a replay keeps its score file elsewhere.
    std::string PathOf(const std::string& name, bool reading) const {
        return GameFilePath(paths_, replay_->MapFileName(name), reading);
    }
    // Where a game's file call goes on the host; a call on the score file is told to the replay
    // first, on every machine.
    std::string HostPathFor(const std::string& name, bool reading);
    // The score file opened for reading is done with at its first read or its close: whether
    // this call on file is that one.
    bool EndScoreRead(FileHandle file);
    void EventsDue(std::uint64_t nowUs);
    // The last step of every PollKeyboard, right before the game reads the table: replays
    // number their events by these reads.
    void KeyRead() { replay_->KeyRead(); }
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
    int exitCode_ = 0;  // what the process ends with, once Exit was called
    std::unique_ptr<replay::Session> replay_;
    int scoreReadFd_ = -1;  // the score file opened for reading, until its first read
};

}  // namespace platform
