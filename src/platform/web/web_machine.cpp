// SPDX-License-Identifier: MIT
// platform/web/web_machine.cpp: real time in the browser; waits yield to the page (ASYNCIFY) once a frame.
#include "platform/web/web_machine.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/audio_volume.h"
#include "platform/base/clock.h"
#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/cdrom/extension.h"
#include "platform/common/common_machine.h"
#include "platform/fonts/cp437.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/frame_scaler.h"
#include "platform/realtime/pacing.h"
#include "platform/realtime/realtime_machine.h"
#include "platform/replay/watch.h"
#include "platform/web/host_errors.h"
#include "platform/web/page_address.h"
#include "platform/web/page_bridge.h"

namespace platform {
namespace {

constexpr std::uint64_t kPumpEveryUs = 500;
// A polling read's nap: the page's timers are the only way to sleep and still see keys.
constexpr std::uint64_t kNapUs = 1000;
// A game that only reads keys looks again this soon: the page wakes it for a key, a new size or
// its return; with a disc in, the sound's queue (half a second) is topped up meanwhile.
constexpr std::uint64_t kIdleWakeUs = 500000;
constexpr std::uint64_t kIdleWakeWithSoundUs = 100000;
constexpr std::uint64_t kRefreshUs = 1000000 / 60;  // the page draws at its own frame rate
// The machine may run this far ahead of the real clock: one display frame, so the page sleeps
// about once a frame however many waits the game makes in it.
constexpr std::uint64_t kAheadUs = kRefreshUs;
constexpr std::uint64_t kStoreTimeoutUs = 10000000;
// The shipped picture and font live beside the game directory, not in the browser's storage.
constexpr const char* kShippedData = "/data/";
constexpr const char* kGameDirectory = "/game";         // IDBFS, mounted by the page
constexpr const char* kRunReplay = "/run/this.replay";  // in the page's memory, not its storage
constexpr int kAudioChunkFrames = 4096;

class WebMachine final : public RealtimeMachine {
public:
    explicit WebMachine(MachineStart start);

    // The machine's clock: where its last wait ended, or the real clock once that has passed it.
    // Watching a replay, the watch's clock at its speed.
    std::uint64_t NowUs() override {
        if (replay::Watch* watch = Watching())
            return watch->Now(watch->AtOnce() ? serviceRealUs_ : RealUs());
        return std::max(clockUs_, RealUs());
    }

protected:
    void DiscardPendingKeys() override;
    void ReleaseDevices() override;
    // The page offers the game's replay for download, and sends it to its site's board when it
    // plays ranked there.
    void TopTenEntrySaved(const replay::TableEntry& entry,
                          const std::function<std::string()>& replaySoFar) override {
        StoreUnderLock();  // the replay the game just kept beside the scores
        const std::string replay = replaySoFar();
        if (!replay.empty()) web::GameReplayKept(replay);
        if (!web::BoardRanked()) return;
        const std::vector<std::string>& words = Arguments();
        std::string word = words.empty() ? std::string() : words.front().substr(0, 13);
        for (char& c : word)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        web::BoardGameEnded(Cp437ToUtf8(entry.name), entry.speed, word == "AARGH!", replay);
    }
    void SleepUntil(std::int64_t untilUs) override;
    void Service(std::uint64_t nowUs) override;
    void IdleWait(std::uint64_t nowUs) override;
    void WaitingForKeys(bool waiting) override { web::SetWaiting(waiting); }
    // A name is typed: a phone's keyboard may come up for it.
    void UseKeysFor(KeyUse use) override { web::SetTyping(use == KeyUse::Text); }

    // The page's files answer with the PC's error numbers; the shipped picture and font are
    // read from beside the game directory when the player has none of their own.
    int HostOpen(const std::string& name, const std::string& path, OpenMode mode,
                 FileHandle& file) override;
    int HostRead(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) override {
        return web::ToPcError(CommonMachine::HostRead(file, buffer, bytes, got));
    }
    int HostWrite(FileHandle file, const void* data, std::size_t bytes) override {
        return web::ToPcError(CommonMachine::HostWrite(file, data, bytes));
    }
    int HostSeek(FileHandle file, std::uint64_t offset) override {
        return web::ToPcError(CommonMachine::HostSeek(file, offset));
    }
    int HostSize(FileHandle file, std::uint64_t& size) override {
        return web::ToPcError(CommonMachine::HostSize(file, size));
    }
    int HostSync(FileHandle) override {
        return 0;
    }  // an fsync on the page's files stops the program
    int HostClose(FileHandle file) override {
        return web::ToPcError(CommonMachine::HostClose(file));
    }
    std::string HostErrorText(int error) const override {
        return CommonMachine::HostErrorText(web::ToHostError(error));
    }
    // The file is replaced in the page's memory as anywhere; then the game directory is
    // written to the browser's storage before the game goes on.
    int HostReplace(const std::string& path, ReplaceMode mode, const FileEditor& edit) override;

private:
    int ReplaceInMemory(const std::string& path, ReplaceMode mode, const FileEditor& edit);
    void StoreGameDirectory();
    void WatchUntil(replay::Watch& watch, std::uint64_t runUs);
    void ServiceWatch(replay::Watch& watch, std::uint64_t realUs);
    void PausedWatchWait(std::uint64_t realUs);
    void StoreUnderLock();
    bool DisplayChanged();
    void TakeKeys();
    void Refresh();
    void FeedAudio();

    // Waits for the page to go on; the time held goes into the recording.
    void HoldWhilePaused();
    std::uint64_t RealUs() const {
        return static_cast<std::uint64_t>((emscripten_get_now() - startMs_ - web::HeldMs()) *
                                          1000.0);
    }

    double startMs_ = emscripten_get_now();
    double recordedHeldMs_ = 0;  // the page's time held that the recording has
    std::uint64_t clockUs_ = 0;
    HeldKeys held_;
    web::PagePads pads_;
    std::uint32_t padVersion_ = 0;
    std::vector<web::PagePad> padList_;
    std::vector<std::uint8_t> keyBytes_;
    std::uint64_t lastPumpUs_ = 0;
    std::uint64_t lastYieldUs_ = 0;  // watching as fast as it goes, the page's turn once a frame
    std::uint64_t nextWatchShowUs_ = 0;  // the controls' line and bar, a few times a second
    std::uint64_t nextWatchLookUs_ = 0;  // the controls' commands, every few milliseconds
    std::uint64_t serviceRealUs_ = 0;    // the real clock at the last service
    unsigned quickServices_ = 0;         // services skipped while a watch goes at once
    std::uint64_t nextRefreshUs_ = 0;
    bool storageWorks_ = true;
    bool ended_ = false;
    bool sound_ = false;
    std::uint32_t playGeneration_ = 0;
    std::vector<std::int16_t> audio_;

    bool redraw_ = true;
    VideoMode shownMode_ = VideoMode::Text;
    std::vector<std::uint8_t> shownVideo_ = std::vector<std::uint8_t>(kScreenBytes);
    std::array<TextCell, kTextColumns * kTextRows> shownText_{};
    Dac shownDac_{};
    picture::Size shownArea_;
    DisplayImage image_;
    // The window's own scaler, into a picture of exactly the canvas's size, so the browser
    // neither scales nor smooths it; only the rows that changed are redone and put.
    picture::FrameScaler scaler_;
};

WebMachine::WebMachine(MachineStart start)
    : RealtimeMachine(std::move(start)), pads_(MachineOptions().pad) {
    const Options& options = MachineOptions();
    for (std::string_view code : BrowserKeyCodes()) web::OfferKeyCode(std::string(code).c_str());
    web::SetLayout(options.aspect, options.scale);
    if (CdExtension().HasDisc()) {
        sound_ = true;
        playGeneration_ = CdExtension().PlayGeneration();
        audio_.resize(kAudioChunkFrames * 2);
        web::OpenAudio();
    }
    startMs_ = emscripten_get_now();
    Refresh();
}

// The game only reads keys: sleep until the page has a key for it, a changed picture is due, or
// kIdleWakeUs at most; a key pressed, a new size or the page's return wakes it at once.
void WebMachine::IdleWait(std::uint64_t nowUs) {
    if (web::Paused()) {
        HoldWhilePaused();
        nowUs = NowUs();
    }
    std::uint64_t until = nowUs + (sound_ ? kIdleWakeWithSoundUs : kIdleWakeUs);
    if (DisplayChanged()) until = std::min(until, std::max(nextRefreshUs_, nowUs + kNapUs));
    web::WaitForPage(static_cast<int>(std::max<std::uint64_t>(1, (until - nowUs) / 1000)));
    Service(NowUs());
}

// A wait ends at its deadline on the machine's clock. Only when that clock is a display frame
// ahead of the real one does the page sleep, once, until the real clock has caught up: sleeping
// hands the thread back to the page, whose keys, drawing and timers run then.
void WebMachine::SleepUntil(std::int64_t untilUs) {
    if (replay::Watch* watch = Watching()) {
        WatchUntil(*watch, static_cast<std::uint64_t>(std::max<std::int64_t>(0, untilUs)));
        return;
    }
    if (web::Paused()) HoldWhilePaused();  // the clock stands still meanwhile
    clockUs_ = std::max(clockUs_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, untilUs)));
    Service(NowUs());
    const std::uint64_t real = RealUs();
    if (clockUs_ <= real + kAheadUs) return;
    emscripten_sleep(static_cast<unsigned>((clockUs_ - real) / 1000));
    Service(NowUs());
}

// Watching, a wait ends when the watch's clock reaches runUs; the run may be a display frame
// ahead of it, as in play.
void WebMachine::WatchUntil(replay::Watch& watch, std::uint64_t runUs) {
    constexpr std::uint64_t kLookUs = 50000;  // the page's commands, at the slowest speeds
    for (;;) {
        if (web::Paused()) web::WaitForResume();
        const std::uint64_t real = RealUs();
        Service(real);
        if (QuitPending()) watch.Stop();
        if (const std::optional<std::uint64_t> at = watch.TakeRewind()) {
            ReleaseDevices();
            web::RewindWatch(*at, replay::ParseableSpeed(watch.Speed()));
            for (;;) emscripten_sleep(1000);  // the page goes
        }
        if (watch.Reach(runUs, real + kAheadUs)) {
            if (real >= lastYieldUs_ + kRefreshUs) {
                lastYieldUs_ = real;
                emscripten_sleep(0);  // as fast as it goes: the page draws and takes keys
            }
            return;
        }
        const std::uint64_t wall = watch.WallOf(runUs);
        if (wall == replay::kWatchNever) {
            PausedWatchWait(real);
            continue;
        }
        std::uint64_t sleepUs = kLookUs;
        if (wall > real + kAheadUs) sleepUs = std::min(sleepUs, wall - real - kAheadUs);
        lastYieldUs_ = real;
        emscripten_sleep(static_cast<unsigned>(std::max<std::uint64_t>(1, sleepUs / 1000)));
    }
}

// The run stands: the page is waited for as at the idle start screen, its keys and the
// controls' commands waking the wait, and the controls' line and a changed picture kept due.
void WebMachine::PausedWatchWait(std::uint64_t realUs) {
    std::uint64_t until = std::min(realUs + (sound_ ? kIdleWakeWithSoundUs : kIdleWakeUs),
                                   std::max(nextWatchShowUs_, realUs + kNapUs));
    if (DisplayChanged()) until = std::min(until, std::max(nextRefreshUs_, realUs + kNapUs));
    lastYieldUs_ = realUs;
    web::WaitForPage(static_cast<int>(std::max<std::uint64_t>(1, (until - realUs) / 1000)));
    nextWatchLookUs_ = 0;  // what woke it is looked at now
}

void WebMachine::ServiceWatch(replay::Watch& watch, std::uint64_t realUs) {
    std::uint64_t seekUs = 0;
    for (int c; (c = web::TakeWatchCommand(seekUs)) != web::kNoWatchCommand;) {
        if (c == web::kSeekCommand) watch.Seek(seekUs, realUs);
        else if (c > 0 && c <= static_cast<int>(replay::WatchCommand::Stop))
            watch.Command(static_cast<replay::WatchCommand>(c), realUs);
    }
    if (realUs < nextWatchShowUs_) return;
    nextWatchShowUs_ = realUs + 250000;
    const std::string line = watch.Marker(realUs);
    web::ShowWatch(line, watch.Now(realUs), watch.LengthUs(), watch.Paused());
}

void WebMachine::HoldWhilePaused() {
    web::WaitForResume();
    // From the pause's start, which may have come before this wait: the clock stood still since.
    const double held = web::HeldMs();
    RecordHold(static_cast<std::uint64_t>((held - recordedHeldMs_) * 1000.0));
    recordedHeldMs_ = held;
}

void WebMachine::Service(std::uint64_t nowUs) {
    if (ended_) return;
    if (replay::Watch* watch = Watching()) {
        // As fast as it goes, keys are read millions of times a second: the page (each look a
        // call into it) every so many reads.
        constexpr unsigned kQuickServices = 64;
        constexpr std::uint64_t kLookEveryUs = 20000;
        if (watch->AtOnce() && ++quickServices_ % kQuickServices != 0) return;
        nowUs = RealUs();  // the page's pumps and frames go by its own clock, paused or not
        serviceRealUs_ = nowUs;
        if (nowUs >= nextWatchLookUs_) {
            nextWatchLookUs_ = nowUs + kLookEveryUs;
            ServiceWatch(*watch, nowUs);
        }
    }
    if (nowUs >= lastPumpUs_ + kPumpEveryUs) {
        lastPumpUs_ = nowUs;
        TakeKeys();
        for (std::uint8_t byte : keyBytes_) DeliverKeyByte(byte);
        keyBytes_.clear();
    }
    if (nowUs >= nextRefreshUs_) {
        nextRefreshUs_ = nowUs + kRefreshUs;
        Refresh();
    }
    if (sound_) FeedAudio();
}

// The drive moves as the page's sound takes its frames, so it waits while the sound is not yet
// allowed to run; a jump drops what the page still holds of the old play.
void WebMachine::FeedAudio() {
    cdrom::Extension& cd = CdExtension();
    if (const std::uint32_t generation = cd.PlayGeneration(); generation != playGeneration_) {
        playGeneration_ = generation;
        web::DropQueuedAudio();
    }
    for (int wanted = web::AudioFramesWanted(); wanted > 0;) {
        const int frames = std::min(wanted, kAudioChunkFrames);
        cd.Mix(audio_.data(), static_cast<std::size_t>(frames));
        ApplyVolume(audio_.data(), static_cast<std::size_t>(frames) * 2, MachineOptions().volume);
        web::QueueAudio(audio_.data(), frames);
        wanted -= frames;
    }
}

void WebMachine::TakeKeys() {
    std::string code;
    for (int flags; (flags = web::TakeKeyEvent(code)) != web::kKeyNone;) {
        if (flags & web::kKeyReleaseAll) {
            ReleaseHeldKeys(held_, keyBytes_);
            pads_.ReleaseAll(keyBytes_);
            continue;
        }
        TranslateKeyEvent(held_, HidUsageOfCode(code), (flags & web::kKeyPressed) != 0,
                          (flags & web::kKeyRepeat) != 0, keyBytes_);
    }
    if (web::TakePads(padVersion_, padList_)) pads_.Update(padList_, keyBytes_);
}

void WebMachine::DiscardPendingKeys() {
    TakeKeys();
    keyBytes_.clear();
}

int WebMachine::HostOpen(const std::string& name, const std::string& path, OpenMode mode,
                         FileHandle& file) {
    const int error = CommonMachine::HostOpen(name, path, mode, file);
    if (error != ENOENT || mode != OpenMode::Read || name.find('/') != std::string::npos) {
        return web::ToPcError(error);
    }
    return CommonMachine::HostOpen(name, kShippedData + name, mode, file) == 0
               ? 0
               : web::ToPcError(error);
}

// Under the lock the page's tabs share: the stored folder is read again, the file replaced in
// the page's memory as anywhere, and the folder written back before the game goes on.
int WebMachine::HostReplace(const std::string& path, ReplaceMode mode, const FileEditor& edit) {
    web::LockGameDirectory();
    const int error = ReplaceInMemory(path, mode, edit);
    const bool store = error == 0 && storageWorks_;
    if (store) StoreGameDirectory();
    web::UnlockGameDirectory(store && storageWorks_);
    return error;
}

// The page's file system lives in memory, has no hard links, and an fsync on it stops the
// program: the new contents go to a temporary file that is renamed over the old one, and the
// store then writes the folder to IndexedDB in one transaction, so it holds the old file or the
// new. Returns the PC's error numbers, as every file call here does.
int WebMachine::ReplaceInMemory(const std::string& path, ReplaceMode mode, const FileEditor& edit) {
    std::vector<std::uint8_t> contents;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (mode == ReplaceMode::CreateNew && exists) return 0;  // one made meanwhile is kept
    if (mode == ReplaceMode::Update) {
        if (!exists) return web::ToPcError(ENOENT);
        if (!S_ISREG(st.st_mode)) return kNotRegularFile;
        FileHandle file;
        if (const int error = HostOpen(path, path, OpenMode::Read, file)) return error;
        contents.resize(
            std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kReplaceReadLimit));
        std::size_t got = 0;
        int error = HostRead(file, contents.data(), contents.size(), got);
        if (const int closed = HostClose(file); error == 0) error = closed;
        if (error != 0) return error;
        contents.resize(got);
    }
    if (const int error = edit(contents)) return error;
    const std::string temp = path + ".new";
    FileHandle file;
    if (const int error = HostOpen(temp, temp, OpenMode::CreateTruncate, file)) return error;
    int error = HostWrite(file, contents.data(), contents.size());
    if (const int closed = HostClose(file); error == 0) error = closed;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = web::ToPcError(errno);
    if (error != 0) std::remove(temp.c_str());
    return error;
}

void WebMachine::StoreGameDirectory() {
    web::StartStore();
    const std::uint64_t start = NowUs();
    web::StoreState state;
    while ((state = web::PollStore()) == web::StoreState::Pending &&
           NowUs() - start < kStoreTimeoutUs) {
        emscripten_sleep(5);
    }
    if (state != web::StoreState::Stored) {
        // The file is whole in the page's memory: the game goes on, the scores last the visit.
        storageWorks_ = false;
        web::StorageRefused();
    }
}

// This tab's changes since it last stored, among what the other tabs stored meanwhile.
void WebMachine::StoreUnderLock() {
    if (!storageWorks_) return;
    web::LockGameDirectory();
    StoreGameDirectory();
    web::UnlockGameDirectory(storageWorks_);
}

bool WebMachine::DisplayChanged() {
    const VideoMode mode = CurrentVideoMode();
    if (redraw_ || mode != shownMode_ || DacColours() != shownDac_) return true;
    if (const web::Area area = web::ShownArea(); area.w != shownArea_.w || area.h != shownArea_.h)
        return true;
    if (mode == VideoMode::Graphics) {
        return std::memcmp(VideoMemory(), shownVideo_.data(), kScreenBytes) != 0;
    }
    return Text().cells != shownText_;
}

void WebMachine::Refresh() {
    if (!DisplayChanged()) return;
    const VideoMode mode = CurrentVideoMode();
    const Dac& dac = DacColours();
    const bool textChanged = redraw_ || mode != shownMode_ || Text().cells != shownText_;
    shownMode_ = mode;
    shownDac_ = dac;
    std::memcpy(shownVideo_.data(), VideoMemory(), kScreenBytes);
    shownText_ = Text().cells;

    if (redraw_) scaler_.Invalidate();
    redraw_ = false;
    const web::Area area = web::ShownArea();
    shownArea_ = {area.w, area.h};
    RenderDisplay(image_);
    picture::Palette32 palette{};
    picture::BuildPalette32(dac, palette);
    for (std::uint32_t& c : palette)  // the canvas takes R G B A in memory order
        c = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
    const picture::Size source{image_.width, image_.height};
    picture::Layout layout = picture::ComputeLayout(shownArea_, source, MachineOptions().aspect);
    layout.target.x = layout.target.y = 0;  // the canvas is the picture's own size
    const std::vector<picture::RowRun>& runs =
        scaler_.Draw(image_.indices.data(), source, palette, layout);
    if (!runs.empty()) {
        const int first = runs.front().first;
        const int end = runs.back().first + runs.back().count;
        web::ShowFrame(reinterpret_cast<const std::uint8_t*>(scaler_.Pixels()), scaler_.Width(),
                       scaler_.Height(), first, end);
    }

    if (textChanged && web::TextWatched()) {
        std::string text;
        if (mode == VideoMode::Text) {
            for (int row = 0; row < kTextRows; ++row) {
                std::string line;
                for (int column = 0; column < kTextColumns; ++column) {
                    line += static_cast<char>(
                        Text().cells[static_cast<std::size_t>(row * kTextColumns + column)].ch);
                }
                line.erase(line.find_last_not_of(' ') + 1);
                text += Cp437ToUtf8(line) + "\n";
            }
        }
        web::PublishText(text);
    }
}

void WebMachine::ReleaseDevices() {
    if (ended_) return;
    redraw_ = true;
    Refresh();         // the last screen stays on the page
    StoreUnderLock();  // what the run kept as it ended
    if (sound_) web::CloseAudio();
    ended_ = true;
}

}  // namespace

Result<std::unique_ptr<Machine>> CreateWebMachine() {
    std::vector<std::string> args;
    std::string error;
    if (!web::PageCommandLine(web::PageQuery(), args, error)) return Error{EINVAL, error};
    args.insert(args.begin(), std::string("--game-dir=") + kGameDirectory);
    // Every run is recorded, as on the desktop; the page offers the file once the run is over.
    const std::string replay = web::ChosenReplay();
    // Where a watch starts and its speed stay in the address for a reload; a game has none.
    if (replay.empty())
        std::erase_if(args, [](const std::string& a) {
            return a.starts_with("--replay-from=") || a.starts_with("--replay-speed=");
        });
    args.insert(args.begin(),
                replay.empty() ? std::string("--record=") + kRunReplay : "--replay=" + replay);
    if (const std::string disc = web::ChosenDisc(); !disc.empty())
        args.insert(args.begin(), "--cdrom=" + disc);
    std::vector<char*> argv;
    std::string program = "fizzlark";
    argv.push_back(program.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const Options options = ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
    Result<MachineStart> start = PrepareMachine(options);
    if (!start) return start.error();
    return std::unique_ptr<Machine>(std::make_unique<WebMachine>(std::move(*start)));
}

}  // namespace platform
