// SPDX-License-Identifier: MIT
// platform/common/common_machine.cpp: display memory, DAC, console, pool, files, random, INT 2Fh and the way out.
#include "platform/common/common_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/report.h"
#include "platform/cdrom/extension.h"
#include "platform/fonts/builtin_fonts.h"
#include "platform/host/posix_files.h"
#include "platform/host/signals.h"
#include "platform/pc/default_palettes.h"
#include "platform/replay/sha256.h"
#if FIZZ_WITH_PNG
#include "platform/host/snapshot.h"
#endif

namespace platform {

// Carries out the parts of the emulated PC that need no window: screen memory, colours, console,
// memory pool, files, random numbers, script events and the end of the run. PrepareMachine does
// the work that can be refused and gathers it in a MachineStart, which the constructor then takes
// over. Key bytes, score file traffic, quit checks and the exit code pass through replay_, so a
// new path for any of them must do so too. Script events and the time limit share nextDueUs_,
// which has to be worked out again whenever nextEvent_ moves. Exits go through FinishAndExit,
// which does not return.
constexpr std::size_t kSegmentBytes = 65536;
constexpr std::size_t kMaxScriptBytes = 1 << 20;  // as a cue sheet; far more than any test needs
constexpr std::uint16_t kSegmentValue = 0x1000;   // where DOS would have put our data: 1000:0000

namespace {

// Copies the options as they stand at the call. PrepareMachine calls it again after clearing
// cdrom, so the result must not be kept from the first attempt.
cdrom::ExtensionOptions ExtensionOptionsOf(const Options& o) {
    cdrom::ExtensionOptions e;
    e.headless = o.headless;
    e.cdrom = o.cdrom;
    e.cdromDoorOpen = o.cdromDoorOpen;
    e.cdLog = o.cdLog;
    e.audioOut = o.audioOut;
    e.volume = o.volume;
    return e;
}

// Starts the replay session; a replay brings its own seed, word and free memory.
bool StartSession(replay::Session& session, Options& o, const GamePaths& paths,
                  std::string& error) {
    replay::RunOptions run;
    run.headless = o.headless;
    run.record = o.record;
    run.replay = o.replay;
    run.replayText = o.replayText;
    run.cdrom = o.cdrom;
    run.cdromDoorOpen = o.cdromDoorOpen;
    // A free-memory value always exists, so this flag is what tells the session whether the player
    // chose it or it is only the default.
    run.freeMemoryGiven = o.given.count("free-memory") != 0;
    run.seed = o.seed;
    run.words = o.words;
    run.freeMemory = o.freeMemory;
    // The pairs point at the strings in o and copy nothing. Two settings paths may be present at
    // once, hence two entries with one label; the loop leaves out empty paths.
    const std::pair<const char*, const std::string*> others[] = {
        {"the settings file", &o.settingsFile},
        {"the settings file", &o.config},
        {"the --script file", &o.script},
        {"the disc image", &o.cdrom},
        {"the CD log", &o.cdLog},
        {"the audio output", &o.audioOut}};
    for (const auto& [what, path] : others)
        if (!path->empty()) run.otherFiles.emplace_back(what, *path);
    run.replayFrom = o.replayFrom;
    run.replaySpeed = o.replaySpeed;
    // Start may change run, so seed, words and free memory are copied back only after it succeeds.
    // On failure o keeps its own values.
    if (!session.Start(run, paths, error)) return false;
    o.seed = run.seed;
    o.words = std::move(run.words);
    o.freeMemory = run.freeMemory;
    return true;
}

Error Refusal(std::string message) { return Error{EINVAL, std::move(message)}; }

}  // namespace

// Goes through paths, script, extension and session in that order and returns at the first error,
// before any CommonMachine exists. The later steps work on the copy in start.options, not on the
// caller's options, because the disc fallback and the session both change it.
Result<MachineStart> PrepareMachine(const Options& options) {
    IgnoreBrokenPipe();  // a console nobody reads ends no run
    MachineStart start;
    Options& o = start.options;
    o = options;
    Result<GamePaths> paths = SetUpGamePaths(o.headless, o.gameDir);
    if (!paths) {
        // The option is named in the message only when the player gave a directory; otherwise the
        // failure concerns the default place.
        return Error{paths.error().code,
                     (o.gameDir.empty() ? "" : "--game-dir: ") + paths.error().message};
    }
    start.paths = std::move(*paths);

    if (!o.script.empty()) {
        std::string text;
        // A nonzero code is both the failure and the error returned. EFBIG gets its own words
        // because the limit is this program's, not the file system's.
        if (const int code = ReadSmallFile(o.script, kMaxScriptBytes, text)) {
            return Error{code, "--script=" + o.script + ": " +
                                   (code == EFBIG ? "larger than 1 MiB, too large for a script"
                                                  : PosixErrorText(code))};
        }
        Result<Script> script = ParseScript(text, o.script);
        if (!script) return script.error();
        start.script = std::move(*script);
    }
    Result<std::unique_ptr<cdrom::Extension>> extension =
        cdrom::Extension::Create(ExtensionOptionsOf(o));
    // Only a disc that did not come from the command line is forgiven. One given with --cdrom
    // falls through to the check below and ends the start with its error.
    if (!extension && !o.cdrom.empty() && o.given.count("cdrom") == 0) {
        std::string error = extension.error().message;
        // A disc named by the settings file never keeps the game from starting, and the warning
        // names the file's line, not the option the player did not give.
        const std::string option = "--cdrom=" + o.cdrom + ": ";
        // Strips the prefix only where it is present: "--cdrom=a.cue: reason" becomes "reason",
        // while a parse error such as "a.cue:3: message" stays whole.
        if (error.starts_with(option)) error.erase(0, option.size());
        const auto origin = o.settingOrigins.find("cdrom");
        Report((origin != o.settingOrigins.end() ? origin->second + ": " : "") + error +
               " (playing without a disc)");
        // Must be cleared before the second Create, and before StartSession, which copies the
        // disc's name into the run: the session then sees a run without a disc.
        o.cdrom.clear();
        extension = cdrom::Extension::Create(ExtensionOptionsOf(o));
    }
    if (!extension) return extension.error();
    start.extension = std::move(*extension);
    start.replay = std::make_unique<replay::Session>();
    std::string error;
    if (!StartSession(*start.replay, o, start.paths, error)) return Refusal(error);
    // A save that cannot be made is found at the end of a game, after the name was typed: the
    // player hears of it now. Watching a replay saves nothing.
    if (o.replay.empty()) {
        const std::string scores = GameFilePath(start.paths, replay::kScoreFileName, false);
        const int code = PosixWriteCheck(scores);
        // Only refusals of permission and read-only file systems are worth a warning here; other
        // codes are passed over in silence. The run goes on either way.
        if (code == EACCES || code == EPERM || code == EROFS)
            Report("the score file " + scores + " cannot be written (error " +
                   std::to_string(code) + ", " + PosixErrorText(code) +
                   "): a new top-ten entry will not be saved");
    }
    return start;
}

CommonMachine::CommonMachine(MachineStart start)
    : options_(std::move(start.options)),
      paths_(std::move(start.paths)),
      videoMemory_(kScreenBytes),
      conventional_(kSegmentBytes),
      extension_(std::move(start.extension)),
      script_(std::move(start.script)),
      replay_(std::move(start.replay)) {
    OpenTerminalMirror(terminal_, stdout);
    if (options_.maxTimeMs) {
        // The largest limit that still fits once turned into microseconds, 18,446,744,073,709,551
        // ms. A larger one is held at the 64-bit maximum, since multiplying it would wrap round to
        // a much earlier end.
        constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max() / 1000;
        maxTimeUs_ = *options_.maxTimeMs > kMaxMs ? std::numeric_limits<std::uint64_t>::max()
                                                  : *options_.maxTimeMs * 1000;
    }
    // A fixed seed until the program calls SeedRandom, so numbers drawn before that are the same
    // in every run.
    SeedGenerator(random_, 0);
    dac_ = TextModePalette();
    ClearTextScreen(text_);
    replay_->Attach(*this);
    pool_.freeBytes = options_.freeMemory;  // a replay brings its own

    // Needs maxTimeUs_ and script_ in place, so it follows both.
    UpdateNextDue();
    // The terminal mirror must be open by now, because its ansi flag is handed on here.
    InstallQuitSignals(terminal_.ansi);
    RemoveStaleTempFiles(paths_.gameDir);  // what a killed save there left
}

// FinishAndExit removes the handlers itself, since std::exit does not unwind the stack and a
// machine living there would never get here.
CommonMachine::~CommonMachine() { RemoveQuitSignals(); }

// Each call wipes both the pixels and the text screen and reloads the mode's own palette, even
// when the mode stays the same. Colours set earlier are lost, so a program sets its DAC after the
// mode.
void CommonMachine::SetVideoMode(VideoMode mode) {
    mode_ = mode;
    std::fill(videoMemory_.begin(), videoMemory_.end(), std::uint8_t{0});
    ClearTextScreen(text_);
    dac_ = mode == VideoMode::Text ? TextModePalette() : GraphicsModePalette();
}

VideoMode CommonMachine::CurrentVideoMode() const { return mode_; }
std::uint8_t* CommonMachine::VideoMemory() { return videoMemory_.data(); }

// Components keep their low six bits, so they wrap and are not clamped: 63 stays 63, 64 becomes 0
// and 255 becomes 63. LoadDac comes through here to get the same masking.
void CommonMachine::SetDac(std::uint8_t index, Rgb colour) {
    dac_[index] =
        Rgb{static_cast<std::uint8_t>(colour.r & 63), static_cast<std::uint8_t>(colour.g & 63),
            static_cast<std::uint8_t>(colour.b & 63)};
}

Rgb CommonMachine::GetDac(std::uint8_t index) { return dac_[index]; }

void CommonMachine::LoadDac(const Dac& colours) {
    for (std::size_t i = 0; i < colours.size(); ++i)
        SetDac(static_cast<std::uint8_t>(i), colours[i]);
}

// Pending keys are dropped before the hook changes, so a key typed for the previous listener does
// not reach the new one.
void CommonMachine::HookKeyboard(KeyboardHook hook, void* context) {
    DiscardPendingKeys();
    hook_ = hook;
    hookContext_ = context;
}

void CommonMachine::UnhookKeyboard() {
    DiscardPendingKeys();
    hook_ = nullptr;
    hookContext_ = nullptr;
}

// Hands the byte to the session, not to the hook; DeliverToGame is where the hook is called. With
// no hook and no replay running the byte is lost.
void CommonMachine::DeliverKeyByte(std::uint8_t byte) {
    // Watching, live keys steer the replay whether the game listens or not.
    if (hook_ != nullptr || replay_->Replaying()) replay_->KeyByte(byte);
}

// The bare state, without telling the session. QuitAsked starts from the same two flags but
// returns what the session's QuitCheck makes of them.
bool CommonMachine::QuitPending() const { return quitRequested_ || QuitSignalled(); }

void CommonMachine::DeliverToGame(std::uint8_t byte) {
    if (hook_ != nullptr) hook_(hookContext_, byte);
}

bool CommonMachine::QuitAsked() { return replay_->QuitCheck(quitRequested_ || QuitSignalled()); }

// Writes to the emulated text screen and mirrors to the terminal in runs, cut where the screen
// wraps. With two columns left, "HELLO" is mirrored as "HE", a new line, then "LLO". If the wrap
// falls on the last character, pending equals the size and the final piece is empty.
void CommonMachine::ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) {
    std::size_t pending = 0;  // start of what the terminal has not seen yet
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (PutTextChar(text_, static_cast<std::uint8_t>(text[i]), fg, bg)) {
            // The line's last column is filled: DOS moves to the next line at once.
            MirrorText(terminal_, text.substr(pending, i + 1 - pending), fg, bg);
            MirrorNewLine(terminal_);
            pending = i + 1;
        }
    }
    MirrorText(terminal_, text.substr(pending), fg, bg);
}

void CommonMachine::ConsoleNewLine() {
    TextNewLine(text_);
    MirrorNewLine(terminal_);
}

void CommonMachine::ReportError(std::string_view line) { Report(line); }

const std::uint8_t* CommonMachine::RomFontGlyphs(RomFont font) {
    return font == RomFont::Glyphs8x16 ? kBuiltinFont8x16.data() : kBuiltinFont8x8.data();
}

std::size_t CommonMachine::FreeMemory() const { return pool_.freeBytes; }

// Callers need no null check: when the pool cannot serve the request, Exit ends the process with
// code 12.
std::uint8_t* CommonMachine::TakeBlock(std::size_t bytes) {
    std::uint8_t* block = TakePoolBlock(pool_, bytes);
    if (block == nullptr) {
        ReportError("out of memory: " + std::to_string(bytes) + " bytes asked for, " +
                    std::to_string(pool_.freeBytes) + " free");
        Exit(12);
    }
    return block;
}

void CommonMachine::GiveBlock(std::uint8_t* block) {
    if (block != nullptr) GivePoolBlock(pool_, block);
}

// The event point is taken at the time of the call, before the wait begins. WaitMs keeps the same
// order.
void CommonMachine::WaitRetrace() {
    EventPoint(NowUs());
    ElapseToRetrace();
}

void CommonMachine::WaitMs(unsigned ms) {
    EventPoint(NowUs());
    // Widened before multiplying: in 32 bits, anything above 4,294,967 ms would overflow.
    Elapse(std::uint64_t{ms} * 1000);
}

void CommonMachine::PollKeyboard() {
    // One reading of the clock serves both the event point and the input, so they agree on the
    // time.
    const std::uint64_t now = NowUs();
    EventPoint(now);
    TakeInput(now);
    KeyRead();
}

// Tells the session of a score file access before the path is worked out. FullPath calls PathOf
// directly, as asking for a name is not an access.
std::string CommonMachine::HostPathFor(const std::string& name, bool reading) {
    if (name == replay::kScoreFileName) replay_->ScoreFileAccess();
    return PathOf(name, reading);
}

// True once for each score file opened for reading, at its first read. The handle is then
// forgotten, so later reads of it are not reported. CloseFile calls this too, otherwise a new file
// given the same descriptor number could pass for the score file.
bool CommonMachine::EndScoreRead(FileHandle file) {
    if (scoreReadFd_ < 0 || file.fd != scoreReadFd_) return false;
    scoreReadFd_ = -1;
    return true;
}

int CommonMachine::OpenFile(const std::string& name, OpenMode mode, FileHandle& file) {
    const bool reading = mode == OpenMode::Read;
    const int error = HostOpen(name, HostPathFor(name, reading), mode, file);
    // The session hears of failed opens as well, with -1 in place of a descriptor.
    replay_->FileOpened(name, error == 0 ? file.fd : -1);
    if (error == 0 && reading && name == replay::kScoreFileName) scoreReadFd_ = file.fd;
    return error;
}
int CommonMachine::ReadFile(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) {
    const int error = HostRead(file, buffer, bytes, got);
    // The score file is read back after every game.
    if (EndScoreRead(file))
        replay_->ScoreFileRead(std::string_view(static_cast<const char*>(buffer), got));
    return error;
}
int CommonMachine::WriteFile(FileHandle file, const void* data, std::size_t bytes) {
    return HostWrite(file, data, bytes);
}
int CommonMachine::SeekFile(FileHandle file, std::uint64_t offset) {
    return HostSeek(file, offset);
}
int CommonMachine::FileSize(FileHandle file, std::uint64_t& size) { return HostSize(file, size); }
int CommonMachine::SyncFile(FileHandle file) { return HostSync(file); }
int CommonMachine::CloseFile(FileHandle file) {
    (void)EndScoreRead(file);
    return HostClose(file);
}
// Files other than the score file go straight to HostReplace. For the score file the edit is
// wrapped to keep the contents before and after it, and the session gets both only when the whole
// replacement succeeded.
int CommonMachine::ReplaceFile(const std::string& name, ReplaceMode mode, const FileEditor& edit) {
    const std::string path = HostPathFor(name, false);
    if (name != replay::kScoreFileName) return HostReplace(path, mode, edit);
    // What the game's own edit did, under the lock: replays take the entry it placed from there.
    std::vector<std::uint8_t> before, saved;
    const int error = HostReplace(path, mode, [&](std::vector<std::uint8_t>& contents) {
        before = contents;
        const int e = edit(contents);
        saved = contents;
        return e;
    });
    // These views point into before and saved, which end with this call; anything kept longer has
    // to be copied.
    const auto text = [](const std::vector<std::uint8_t>& b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    if (error == 0)
        replay_->ScoreFileReplaced(mode == ReplaceMode::Update, text(before), text(saved));
    return error;
}
std::string CommonMachine::ErrorText(int error) const { return HostErrorText(error); }
std::string CommonMachine::FullPath(const std::string& name) const {
    return PosixFullPath(PathOf(name, true));
}

// The name is not used here: the path, already worked out by HostPathFor, decides which file is
// opened.
int CommonMachine::HostOpen(const std::string&, const std::string& path, OpenMode mode,
                            FileHandle& file) {
    return PosixOpen(path, mode, file);
}
int CommonMachine::HostRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) {
    return PosixRead(file, buffer, bytes, got);
}
int CommonMachine::HostWrite(FileHandle file, const void* data, std::size_t bytes) {
    return PosixWrite(file, data, bytes);
}
int CommonMachine::HostSeek(FileHandle file, std::uint64_t offset) {
    return PosixSeek(file, offset);
}
int CommonMachine::HostSize(FileHandle file, std::uint64_t& size) { return PosixSize(file, size); }
int CommonMachine::HostSync(FileHandle file) { return PosixSync(file); }
int CommonMachine::HostClose(FileHandle file) { return PosixClose(file); }
int CommonMachine::HostReplace(const std::string& path, ReplaceMode mode, const FileEditor& edit) {
    // The callback sees quit signals only, not a quit asked for through quitRequested_.
    return PosixReplace(path, mode, edit, [] { return QuitSignalled(); });
}
std::string CommonMachine::HostErrorText(int error) const { return PosixErrorText(error); }

void CommonMachine::SeedRandom() {
    // A second call leaves the generator where it is, so the sequence carries on and does not
    // start over.
    if (randomSeeded_) return;  // once per run, as the game's Randomize
    randomSeeded_ = true;
    SeedGenerator(random_, replay_->Seed());  // from --seed or the clock, chosen at start-up
}

std::uint32_t CommonMachine::Random(std::uint32_t n) { return NextRandom(random_, n); }

const std::vector<std::string>& CommonMachine::Arguments() const { return options_.words; }

void CommonMachine::Int2F(Registers& regs) {
    extension_->Int2F(regs, conventional_.data(), kSegmentValue, NowUs());
}

std::uint8_t* CommonMachine::ConventionalMemory() { return conventional_.data(); }
std::uint16_t CommonMachine::ConventionalSegment() const { return kSegmentValue; }

void CommonMachine::Exit(int code) { FinishAndExit(code, NowUs()); }

void CommonMachine::ExitUnstarted(int code) {
    // Has to come before FinishAndExit, which asks the session for its outcome.
    replay_->Abandon();
    FinishAndExit(code, NowUs());
}

// endUs is the machine time at which the run counts as ended, and the extension finishes its audio
// there. The exit code is the session's answer to code, which may differ from it.
void CommonMachine::FinishAndExit(int code, std::uint64_t endUs) {
    if (exiting_) {
        // Called again while finishing (from a device or the extension): leave as asked.
        std::fflush(nullptr);
        // Skips exit handlers and static destructors, because the first call is still in the
        // middle of its own clean-up.
        std::_Exit(code);
    }
    // Set before anything that could call back into here, or the clean-up would start a second
    // time.
    exiting_ = true;
    code = replay_->Finish(code);  // the replay's outcome is written, or checked
    exitCode_ = code;
    hook_ = nullptr;  // no key byte reaches the program while it ends
    // Devices go before the extension finishes, since an audio device may be calling Mix from
    // another thread.
    ReleaseDevices();
    extension_->Finish(endUs);
    MirrorFinish(terminal_);
    RemoveQuitSignals();
    std::fflush(nullptr);
    std::exit(code);
}

void CommonMachine::EventsDue(std::uint64_t nowUs) {
    // Relies on events sorted by time, as it stops at the first one still to come. Several may be
    // applied in one call.
    while (nextEvent_ < script_.events.size() && script_.events[nextEvent_].timeUs <= nowUs) {
        // The index moves on before the event runs, so a nested call cannot apply the same event
        // twice.
        ApplyScriptEvent(script_.events[nextEvent_++]);
    }
    // Checked after the events, so one due exactly at the limit still happens. The end is the
    // limit itself, not the present time: with a limit of 5,000,000 and a clock at 5,010,000, the
    // run ends at 5,000,000.
    if (maxTimeUs_ && nowUs >= *maxTimeUs_) FinishAndExit(124, *maxTimeUs_);
    UpdateNextDue();
}

// The earlier of the time limit and the next event. With a limit of 5,000,000 and an event at
// 1,200,000 it gives 1,200,000, and 5,000,000 once that event is done. With neither it is the
// 64-bit maximum, so nothing falls due.
void CommonMachine::UpdateNextDue() {
    nextDueUs_ = maxTimeUs_.value_or(std::numeric_limits<std::uint64_t>::max());
    if (nextEvent_ < script_.events.size())
        nextDueUs_ = std::min(nextDueUs_, script_.events[nextEvent_].timeUs);
}

void CommonMachine::ApplyScriptEvent(const ScriptEvent& event) {
    switch (event.action) {
        case ScriptAction::Bytes:
            for (std::uint8_t byte : event.bytes) DeliverKeyByte(byte);
            break;
        case ScriptAction::Snap: {
#if FIZZ_WITH_PNG
            const std::string& dir = options_.snapshotDir;
            // An empty directory gives "./name.png"; "out" and "out/" both give "out/name.png". A
            // snapshot that cannot be written is reported and the run goes on.
            const std::string path = (dir.empty() ? std::string(".") : dir) +
                                     (dir.ends_with('/') ? "" : "/") + event.name + ".png";
            if (const Result<void> written = WriteSnapshot(path); !written)
                Report("snap: " + written.error().message);
#else
            Report("snap " + event.name + ": this build writes no PNG snapshots");
#endif
            break;
        }
        case ScriptAction::Close: RequestQuit(); break;
    }
}

// Yields palette indices, not colours, so a caller has to pair the image with dac_.
void CommonMachine::RenderDisplay(DisplayImage& image) const {
    if (mode_ == VideoMode::Graphics) {
        image.width = kScreenWidth;
        image.height = kScreenHeight;
        image.indices.assign(videoMemory_.begin(), videoMemory_.end());
        return;
    }
    image.width = kTextPixelWidth;
    image.height = kTextPixelHeight;
    // Sized first, because the renderer writes through a bare pointer and cannot grow the vector.
    image.indices.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(text_, kBuiltinFont8x16.data(), image.indices.data());
}

// Hashes the indices followed by the red, green and blue of each DAC entry, so a palette change
// alone alters the digest. Changing this byte order would change the digest of every screen.
std::string CommonMachine::ScreenDigest() {
    DisplayImage image;
    RenderDisplay(image);
    std::string bytes(image.indices.begin(), image.indices.end());
    for (const Rgb& c : dac_)
        bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    return replay::DigestHex(replay::Sha256(bytes));
}

#if FIZZ_WITH_PNG
Result<void> CommonMachine::WriteSnapshot(const std::string& path) const {
    DisplayImage image;
    RenderDisplay(image);
    return WriteIndexedPng(path, image.width, image.height, image.indices.data(), dac_);
}
#endif

}  // namespace platform
