// SPDX-License-Identifier: MIT
// platform/sdl/sdl_machine.cpp: the machine behind the window; time is real and waits really sleep.
#include "platform/sdl/sdl_machine.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "facts/game_facts.h"
#include "platform/base/audio_volume.h"
#include "platform/base/clock.h"
#include "platform/base/report.h"
#include "platform/board/ranked_play.h"
#include "platform/board/replay_fetch.h"
#include "platform/cdrom/extension.h"
#include "platform/common/common_machine.h"
#include "platform/config/http_address.h"
#include "platform/host/own_process.h"
#include "platform/host/posix_files.h"
#include "platform/host/settings_file.h"
#include "platform/host/signals.h"
#include "platform/picture/frame_convert.h"
#include "platform/realtime/pacing.h"
#include "platform/realtime/realtime_machine.h"
#include "platform/replay/watch.h"
#include "platform/sdl/cd_audio_output.h"
#include "platform/sdl/error_box.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/key_events.h"
#include "platform/sdl/notice_board.h"
#include "platform/sdl/shown_picture.h"
#include "platform/sdl/text_keys.h"
#include "platform/sdl/window.h"
#include "platform/sdl/x_errors.h"

namespace platform {
namespace {

constexpr std::uint64_t kPumpEveryUs = 500;
constexpr std::uint64_t kPumpAnywayUs = 10000;    // SDL's polled sources (open pads) this often
constexpr std::uint64_t kPumpForPadsUs = 100000;  // with none open: a pad plugged in is seen soon
constexpr std::uint64_t kSleepSliceUs =
    50000;  // the longest sleep: a quit signal is seen this soon
constexpr std::uint64_t kGamepadsByUs = 100000;  // a game that never sleeps gets them this soon
constexpr std::uint64_t kLineEveryUs = 100000;
constexpr int kNoDisplayExit = 69;       // EX_UNAVAILABLE: 1 already means "not enough memory"
constexpr int kScreenshotNames = 10000;  // fizzlark-0000.png .. fizzlark-9999.png

// SDL falls back to drivers that show nothing; only take them when asked for by name.
bool RealDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && std::strcmp(asked, driver) == 0;
}

class SdlMachine final : public RealtimeMachine {
public:
    SdlMachine(MachineStart start, std::unique_ptr<board::RankedPlay> ranked);
    ~SdlMachine() override { ReleaseDevices(); }
    SdlMachine(const SdlMachine&) = delete;
    SdlMachine& operator=(const SdlMachine&) = delete;

    // The run's clock: the wall clock's, or watching a replay, the watch's at its speed. Time
    // the window held the game is left out of both: the game's clock stood still meanwhile.
    std::uint64_t NowUs() override {
        if (holding_) return holdAtUs_;
        replay::Watch* watch = Watching();
        if (watch == nullptr) return (MonotonicNs() - startNs_ - heldNs_) / 1000;
        const std::uint64_t wallUs = watch->AtOnce() ? serviceWallUs_ : WallUs();
        const std::uint64_t heldUs = heldNs_ / 1000;
        return watch->Now(wallUs > heldUs ? wallUs - heldUs : 0);
    }
    void ShowNotice(const std::string& text) override;
    // Kept: should the run end on it, the player sees it in a box too.
    void ReportError(std::string_view line) override {
        RealtimeMachine::ReportError(line);
        errorLine_ = std::string(line);
    }

protected:
    void DiscardPendingKeys() override;
    void ReleaseDevices() override;
    void TopTenEntrySaved(const replay::TableEntry& entry,
                          const std::function<std::string()>& replaySoFar) override {
        if (ranked_) ranked_->EntrySaved(entry, replaySoFar);
    }
    // Sleeps until machine time untilUs, pumping events and refreshing the window meanwhile.
    void SleepUntil(std::int64_t untilUs) override;
    void Service(std::uint64_t nowUs) override;
    // A polling read with nothing to do sleeps on the event queue (see IdleTimeoutMs).
    void IdleWait(std::uint64_t nowUs) override;
    // After a wake-up by an event or a key press the reads go on for a pump interval before the
    // next sleep, so the game sees a tapped key down before its release is taken.
    bool MayNap(std::uint64_t nowUs) const override { return nowUs >= eventWakeUs_ + kPumpEveryUs; }
    // Watching at once (as fast as it goes, seeking) passes over the player's holds.
    void ShowRecordedHold(std::uint64_t wallUs) override {
        replay::Watch* watch = Watching();
        if (watch == nullptr || !watch->AtOnce()) Hold(wallUs, false);
    }
    void WaitingForKeys(bool waiting) override { waitingForKeys_ = waiting; }
    void UseKeysFor(KeyUse use) override;

private:
    // The window's own clock: its presents, pumps and notices go by it, paused or not.
    std::uint64_t WallUs() const { return (MonotonicNs() - startNs_) / 1000; }
    // Not watching, a time on the run's clock on the window's: the run's leaves out its holds.
    std::int64_t WallOfRun(std::int64_t runUs) const {
        const auto heldUs = static_cast<std::int64_t>(heldNs_ / 1000);
        return runUs > std::numeric_limits<std::int64_t>::max() - heldUs
                   ? std::numeric_limits<std::int64_t>::max()
                   : runUs + heldUs;
    }
    // A watched replay's seek backward: the run again from its start, up to atUs.
    [[noreturn]] void Rewind(std::uint64_t atUs);
    // Sleeps until wakeUs or until the window system has an event for us, whichever is first.
    void SleepOnEvents(std::int64_t wakeUs);
    // The gamepads, started once the first picture is out: at the first sleep, or soon anyway.
    void StartGamepadsOnce();
    void PumpEvents();
    void HandleEvent(const SDL_Event& event);
    void Deliver();
    void UpdateNotice(std::uint64_t nowUs);
    void WakeForNotice();
    bool DisplayChanged() const;
    void Refresh();
    void SaveScreenshot();
    // What the window shows (without the notice over it), scaled as it is there, as a PNG.
    int SaveShownPicture(const std::string& path, std::string& error) const;
    void ChangeVolume(bool up);
    WindowOutcome Outcome() const;

    // The window lost the keyboard or was minimised: the game is to be held.
    void AskHold();
    // A name's keys wait for the text they type (false: the key acts as itself); the key a Y/N
    // prompt reads for a label; the text typed, as the keys the game reads for it.
    bool TakeAsText(const SDL_KeyboardEvent& key);
    SDL_Scancode KeyOfEvent(const SDL_KeyboardEvent& key);
    void TypeText(const char* utf8);
    // Holds the game, its clock standing still, until a key, a click or a pad's button (which
    // the game never sees), a quit, or untilWallUs of wall time; a live one is recorded.
    void Hold(std::uint64_t untilWallUs, bool live);
    // No replay is judged or recorded: the run never began.
    [[noreturn]] void NoWindow(const std::string& line) {
        ReportError(line);
        ExitUnstarted(kNoDisplayExit);
    }

    std::uint64_t startNs_ = MonotonicNs();
    std::string errorLine_;  // the last error reported
    // What the keys stand for (Machine::KeyUse), and the PC key each key held went down as.
    KeyUse keyUse_ = KeyUse::Places;
    std::array<SDL_Scancode, SDL_NUM_SCANCODES> pressedAs_{};  // UNKNOWN: as itself, or none
    std::array<bool, SDL_NUM_SCANCODES> pressedShifted_{};     // with Left Shift, for a capital
    SDL_Scancode typing_ = SDL_SCANCODE_UNKNOWN;  // pressed in a name, its text still to come
    bool holdAsked_ = false;                      // the game is to be held at the next chance
    bool holding_ = false;
    bool waitingForKeys_ = false;  // the game only polls the keys (a prompt, not play)
    std::uint64_t holdAtUs_ = 0;   // the clock while held
    std::uint64_t heldNs_ = 0;     // wall time held so far, left out of the clock
    std::unique_ptr<board::RankedPlay> ranked_;  // none: nothing is sent
    bool sdlUp_ = false;
    sdl::WindowState window_;
    sdl::CdAudioOutput audio_;
    sdl::HeldKeys held_;
    sdl::Gamepads pads_{MachineOptions().pad};
    std::vector<std::uint8_t> keyBytes_;
    bool discarding_ = false;
    bool padsStarted_ = false;
    std::uint64_t lastPumpUs_ = 0;      // when events were last looked for
    std::uint64_t lastFullPumpUs_ = 0;  // when SDL last pumped every source it has
    std::uint64_t eventWakeUs_ = 0;     // when an idle sleep last ended with an event
    realtime::PresentClock presentClock_;
    std::uint64_t nextRefreshUs_ = 0;
    unsigned volume_ = kMaxVolume;
    WindowOutcome start_;  // what the window began with; only changes from it are kept
    realtime::PresentStats stats_;
    sdl::NoticeBoard notices_;
    std::uint64_t noticeUntilUs_ = 0;  // when the notice shown goes; 0: none shown
    std::uint64_t nextLineUs_ = 0;     // when a watched replay's line is next looked at
    std::uint64_t serviceWallUs_ = 0;  // the wall clock at the last service
    unsigned quickServices_ = 0;       // services skipped while a watch goes as fast as it goes
    Uint32 wakeEvent_ = 0;             // pushed by a notice from another thread
    bool reportStats_ = false;         // FIZZLARK_PRESENT_STATS set: one line on stderr at the end

    // What the window shows now, to tell whether it must be drawn again.
    bool redraw_ = true;
    VideoMode shownMode_ = VideoMode::Text;
    std::vector<std::uint8_t> shownVideo_ = std::vector<std::uint8_t>(kScreenBytes);
    std::array<TextCell, kTextColumns * kTextRows> shownText_{};
    Dac shownDac_{};
    DisplayImage textImage_;
    sdl::Palette32 palette_{};
};

SdlMachine::SdlMachine(MachineStart start, std::unique_ptr<board::RankedPlay> ranked)
    : RealtimeMachine(std::move(start)), ranked_(std::move(ranked)) {
    const Options& options = MachineOptions();
    if (ranked_) {
        ranked_->SetGameDirectory(Paths().gameDir);
        // What became of a game: where the player looks, over the picture, and on stderr.
        ranked_->SetNotice([this](const std::string& line) {
            Report(line);
            notices_.Post(line, sdl::kBoardNoticeShownUs, true);
            WakeForNotice();
        });
    }
    // The quit signals are ours (they go through the game's own way out).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl::RendererChoice renderer;
    renderer.Start();  // a copy of this process, before SDL starts in it
    sdl::TolerateLateWindowEvents();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        NoWindow(std::string("cannot open a window: ") + SDL_GetError() +
                 " (--headless runs without one)");
    }
    sdlUp_ = true;
    if (!RealDisplay()) NoWindow("cannot open a window: no display (--headless runs without one)");
    std::string error;
    if (!sdl::OpenWindow(window_, options, renderer, error))
        NoWindow("cannot open a window: " + error);
    SDL_StopTextInput();
    volume_ = options.volume;
    audio_.volume = volume_;
    start_ = Outcome();
    // The game's console only says it looks for drives; the player learns here which disc is in.
    Report(CdExtension().HasDisc()
               ? "CD-ROM drive D: holds " + PosixFullPath(options.cdrom)
               : std::string("CD-ROM drive: none (--cdrom=FILE.cue plays a disc image)"));
    if (CdExtension().HasDisc() && !sdl::OpenCdAudio(audio_, CdExtension(), error)) {
        Report("no audio device (" + error + "): the CD plays silently");
    }
    reportStats_ = SDL_getenv("FIZZLARK_PRESENT_STATS") != nullptr;
    wakeEvent_ = SDL_RegisterEvents(1);
    sdl::BuildPalette32(shownDac_, palette_);
    startNs_ = MonotonicNs();
    presentClock_ = {0, window_.refreshHz};
    Refresh();
    nextRefreshUs_ = realtime::NextPresentUs(presentClock_, NowUs());
}

void SdlMachine::ReleaseDevices() {
    if (ranked_) ranked_->Stop();  // a send still pending is dropped: the way out never waits on it
    if (!sdlUp_) return;
    sdl::CloseCdAudio(audio_);
    // Gaps in the music are worth a word on stderr; the game's console says nothing of the CD.
    if (const std::uint64_t dry = CdExtension().Underruns(); dry > 0) {
        Report("the CD audio ran dry " + std::to_string(dry) + " times");
    }
    SaveWindowChanges(MachineOptions(), start_, Outcome());
    sdl::StopGamepads(pads_);
    stats_.gameFrames = FramesWritten();
    if (reportStats_) Report(realtime::DescribePresents(stats_));
    sdl::CloseWindow(window_);
    SDL_Quit();
    sdlUp_ = false;
    // The window has gone: the error that ended the run is shown on its own. A replay that did
    // not match, a time limit or a second Ctrl+C is no error the player needs to be told of.
    const int code = ExitCode();
    if (code != 0 && code != 65 && code != 124 && code != 130)
        sdl::ShowErrorBoxWithoutTerminal(errorLine_);
}

void SdlMachine::UseKeysFor(KeyUse use) {
    if (use == keyUse_ || !sdlUp_) return;
    keyUse_ = use;
    typing_ = SDL_SCANCODE_UNKNOWN;
    if (use == KeyUse::Text) SDL_StartTextInput();
    else SDL_StopTextInput();
}

bool SdlMachine::TakeAsText(const SDL_KeyboardEvent& key) {
    const SDL_Scancode place = key.keysym.scancode;
    const bool pressed = key.state == SDL_PRESSED;
    if (place < 0 || place >= SDL_NUM_SCANCODES) return false;
    if (!pressed && pressedShifted_[place]) {
        // A capital's key comes up with the Left Shift that went down for it.
        const SDL_Scancode as = pressedAs_[place];
        pressedAs_[place] = SDL_SCANCODE_UNKNOWN;
        pressedShifted_[place] = false;
        sdl::TranslateKey(held_, as, false, false, keyBytes_);
        sdl::TranslateKey(held_, SDL_SCANCODE_LSHIFT, false, false, keyBytes_);
        Deliver();
        return true;
    }
    if (keyUse_ != KeyUse::Text || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0)
        return false;  // Alt+X leaves from a name too
    // The player's own Shift only makes capitals in the text; the game gets its own with them.
    if (place == SDL_SCANCODE_LSHIFT || place == SDL_SCANCODE_RSHIFT) return true;
    if (!sdl::TypesText(key.keysym.sym)) return false;
    if (pressed && key.repeat == 0) typing_ = place;
    if (!pressed && pressedAs_[place] == SDL_SCANCODE_UNKNOWN) return true;  // typed nothing
    return pressed;  // a release goes as the key its text went down as (KeyOfEvent)
}

SDL_Scancode SdlMachine::KeyOfEvent(const SDL_KeyboardEvent& key) {
    const SDL_Scancode place = key.keysym.scancode;
    if (place < 0 || place >= SDL_NUM_SCANCODES) return place;
    if (key.state == SDL_PRESSED) {
        if (key.repeat != 0 && pressedAs_[place] != SDL_SCANCODE_UNKNOWN) return pressedAs_[place];
        const SDL_Scancode label =
            keyUse_ == KeyUse::Labels ? sdl::KeyOfLabel(key.keysym.sym) : SDL_SCANCODE_UNKNOWN;
        pressedAs_[place] = label;
        return label != SDL_SCANCODE_UNKNOWN ? label : place;
    }
    const SDL_Scancode as = pressedAs_[place];
    pressedAs_[place] = SDL_SCANCODE_UNKNOWN;
    return as != SDL_SCANCODE_UNKNOWN ? as : place;
}

void SdlMachine::TypeText(const char* utf8) {
    if (keyUse_ != KeyUse::Text || typing_ == SDL_SCANCODE_UNKNOWN) return;
    // One key pressed, one character: the first the game takes (an input method's longer
    // text has no key to come up with, and is not typed).
    for (const char32_t c : sdl::Characters(utf8)) {
        SDL_Scancode as{};
        bool shift = false;
        if (!sdl::KeyOfText(c, as, shift)) continue;
        if (shift) sdl::TranslateKey(held_, SDL_SCANCODE_LSHIFT, true, false, keyBytes_);
        sdl::TranslateKey(held_, as, true, false, keyBytes_);
        Deliver();
        pressedAs_[typing_] = as;
        pressedShifted_[typing_] = shift;
        break;
    }
    typing_ = SDL_SCANCODE_UNKNOWN;
}

void SdlMachine::AskHold() {
    // Watching a replay holds where the recording was held, not at the viewer's focus.
    if (holding_ || Replaying() || holdAsked_) return;
    holdAsked_ = true;
    if (ranked_ && !waitingForKeys_) {
        Report("ranked: the game goes on without the keyboard (held only at a prompt)");
        ShowNotice("Ranked: the game goes on");
    }
}

void SdlMachine::Hold(std::uint64_t untilWallUs, bool live) {
    holdAsked_ = false;
    holdAtUs_ = NowUs();
    holding_ = true;
    const std::uint64_t fromNs = MonotonicNs();
    if (audio_.device != 0) SDL_PauseAudioDevice(audio_.device, 1);
    if (live) Report("paused: the window lost the keyboard; a key goes on");
    else
        Report("watching: the player's window held the game here for " +
               std::to_string(untilWallUs / 1000) + " ms (a key goes on)");
    const std::string savedNotice = window_.notice;
    window_.notice = live ? "Paused: press a key" : "Held here by the player: press a key";
    window_.noticeChanged = true;
    redraw_ = true;
    for (bool resume = false; !resume;) {
        if (DisplayChanged()) Refresh();
        const std::uint64_t wallUs = (MonotonicNs() - fromNs) / 1000;
        if (wallUs >= untilWallUs || QuitSignalled()) break;
        const std::uint64_t leftUs = untilWallUs - wallUs;
        SDL_Event event;
        if (SDL_WaitEventTimeout(
                &event,
                static_cast<int>(std::min<std::uint64_t>(kSleepSliceUs, leftUs + 999) / 1000)) != 1)
            continue;
        switch (event.type) {
            case SDL_KEYDOWN:
                // The press that ends the hold never reaches the game; kept down, its repeats
                // do, as presses: a held Left then steers.
                resume = event.key.repeat == 0;
                break;
            case SDL_KEYUP: break;  // every key came up when the hold began
            case SDL_MOUSEBUTTONDOWN:
            case SDL_CONTROLLERBUTTONDOWN: resume = true; break;
            case SDL_QUIT:
                RequestQuit();
                resume = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    RequestQuit();
                    resume = true;
                } else if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
                           event.window.event != SDL_WINDOWEVENT_MINIMIZED) {
                    HandleEvent(event);
                    redraw_ = true;
                }
                break;
            default:
                if (event.type != wakeEvent_) sdl::HandleGamepadEvent(pads_, event, keyBytes_);
                keyBytes_.clear();  // a pad plugged in meanwhile; none of its presses go through
                break;
        }
    }
    const std::uint64_t heldNs = MonotonicNs() - fromNs;
    heldNs_ += heldNs;
    holding_ = false;
    window_.notice = savedNotice;
    window_.noticeChanged = true;
    redraw_ = true;
    if (audio_.device != 0) SDL_PauseAudioDevice(audio_.device, 0);
    if (live) RecordHold(heldNs / 1000);
}

void SdlMachine::ShowNotice(const std::string& text) {
    notices_.Post(text);
    WakeForNotice();
}

void SdlMachine::WakeForNotice() {
    // A game thread asleep on the event queue takes it now, not at its next timeout.
    if (wakeEvent_ != 0 && wakeEvent_ != static_cast<Uint32>(-1)) {
        SDL_Event wake{};
        wake.type = wakeEvent_;
        SDL_PushEvent(&wake);
    }
}

void SdlMachine::UpdateNotice(std::uint64_t nowUs) {
    std::string text;
    std::uint64_t shownUs = 0;
    if (notices_.Take(text, shownUs)) {
        window_.notice = std::move(text);
        window_.noticeChanged = true;
        noticeUntilUs_ = nowUs + shownUs;
    } else if (noticeUntilUs_ != 0 && nowUs >= noticeUntilUs_) {
        window_.notice.clear();
        window_.noticeChanged = true;
        noticeUntilUs_ = 0;
    }
    // Watching, the watch's line stands where notices go whenever none is up, new a few times
    // a second: a run watched as fast as it goes reads keys millions of times a second.
    replay::Watch* watch = Watching();
    if (watch == nullptr || noticeUntilUs_ != 0 || nowUs < nextLineUs_) return;
    nextLineUs_ = nowUs + kLineEveryUs;
    if (text = watch->Line(nowUs); text != window_.notice) {
        window_.notice = std::move(text);
        window_.noticeChanged = true;
    }
}

void SdlMachine::Rewind(std::uint64_t atUs) {
    const std::optional<std::vector<std::string>> args = OwnArguments();
    if (!args) {
        ShowNotice("Cannot seek back: the command line cannot be read");
        Exit(kNoDisplayExit);
    }
    std::vector<std::string> again;
    for (std::size_t i = 0; i < args->size(); ++i) {
        const std::string& a = (*args)[i];
        if (a == "--replay-from" || a == "--replay-speed") {
            ++i;  // and its value
        } else if (!a.starts_with("--replay-from=") && !a.starts_with("--replay-speed=")) {
            again.push_back(a);
        }
    }
    char from[32];
    std::snprintf(from, sizeof from, "%llu.%06llu", static_cast<unsigned long long>(atUs / 1000000),
                  static_cast<unsigned long long>(atUs % 1000000));
    again.push_back(std::string("--replay-from=") + from);
    again.push_back("--replay-speed=" + replay::ParseableSpeed(Watching()->Speed()));
    ForgetReplayFiles();
    ReleaseDevices();
    std::fflush(nullptr);
    ExecSelf(again);
    Report("cannot seek back: the program cannot be started again");
    Exit(kNoDisplayExit);
}

void SdlMachine::IdleWait(std::uint64_t nowUs) {
    if (!sdlUp_) return;
    // The game only reads keys (start screen, prompt, name): even a ranked run may be held.
    if (holdAsked_) {
        Hold(realtime::kNoDeadline, true);
        nowUs = NowUs();
    }
    // While the game only reads keys it changes nothing, so a picture already shown needs no
    // refresh until a key (or a window event) wakes it, or the notice over it is due to go.
    StartGamepadsOnce();
    std::uint64_t refresh = DisplayChanged() ? nextRefreshUs_ : realtime::kNoDeadline;
    if (noticeUntilUs_ != 0) refresh = std::min(refresh, std::max(noticeUntilUs_, nextRefreshUs_));
    SDL_Event event;
    // One event now; the rest at the next pump, half a millisecond on.
    const std::uint64_t due = NextEventDueUs();
    const bool woken =
        Watching() != nullptr
            ? SDL_WaitEventTimeout(&event, realtime::IdleTimeoutMs(nowUs, due, refresh)) == 1
            : SDL_WaitEventTimeout(
                  &event,
                  realtime::IdleTimeoutMs(
                      WallUs(),
                      due == realtime::kNoDeadline
                          ? due
                          : static_cast<std::uint64_t>(WallOfRun(static_cast<std::int64_t>(due))),
                      refresh)) == 1;
    if (woken) HandleEvent(event);
    const std::uint64_t now = WallUs();
    lastPumpUs_ = lastFullPumpUs_ = now;
    if (woken) eventWakeUs_ = now;
    Service(now);
}

void SdlMachine::SleepUntil(std::int64_t untilUs) {
    replay::Watch* watch = Watching();
    for (;;) {
        const std::uint64_t now = WallUs();
        Service(now);
        // Watching, untilUs is on the run's clock: the watch says when it comes, if ever.
        std::int64_t until = untilUs;
        if (watch != nullptr) {
            if (QuitPending()) watch->Stop();  // a pause must not hold the way out
            if (const std::optional<std::uint64_t> at = watch->TakeRewind()) Rewind(*at);
            const auto run = static_cast<std::uint64_t>(std::max<std::int64_t>(untilUs, 0));
            if (watch->Reach(run, now)) return;
            const std::uint64_t wall = watch->WallOf(run);
            until = wall == replay::kWatchNever ? std::numeric_limits<std::int64_t>::max()
                                                : static_cast<std::int64_t>(wall);
        } else {
            until = WallOfRun(untilUs);
            if (static_cast<std::int64_t>(now) >= until) return;
        }
        // The game sleeps, so nothing it shows changes before until: a refresh that falls due
        // meanwhile shows the picture now instead of waking for it (a display that waits for its
        // vertical blank keeps its refresh grid: presenting early would block there).
        if (sdlUp_ && !window_.vsync && static_cast<std::int64_t>(nextRefreshUs_) < until &&
            DisplayChanged()) {
            Refresh();
            nextRefreshUs_ = realtime::NextPresentUs(presentClock_, nextRefreshUs_);
        }
        std::int64_t wake = std::min(until, static_cast<std::int64_t>(now + kSleepSliceUs));
        // Something still to show (the window was exposed, the notice goes): at its refresh.
        if (sdlUp_ && (DisplayChanged() || window_.vsync))
            wake = std::min(
                wake, static_cast<std::int64_t>(std::max<std::uint64_t>(nextRefreshUs_, now)));
        if (noticeUntilUs_ != 0)
            wake =
                std::min(wake, static_cast<std::int64_t>(std::max(noticeUntilUs_, nextRefreshUs_)));
        SleepOnEvents(wake);
    }
}

void SdlMachine::StartGamepadsOnce() {
    if (padsStarted_ || !sdlUp_) return;
    padsStarted_ = true;
    sdl::StartGamepads(pads_);  // the pads already in are announced at the next pump
}

void SdlMachine::SleepOnEvents(std::int64_t wakeUs) {
    StartGamepadsOnce();
    const std::uint64_t wakeNs =
        startNs_ + static_cast<std::uint64_t>(std::max<std::int64_t>(wakeUs, 0)) * 1000;
    if (!sdlUp_ || !sdl::CanWaitForEvents(window_)) {
        timespec at{static_cast<time_t>(wakeNs / 1000000000ull),
                    static_cast<long>(wakeNs % 1000000000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
        return;
    }
    const std::uint64_t nowNs = MonotonicNs();
    sdl::WaitForEvents(window_, wakeNs > nowNs ? wakeNs - nowNs : 0);
}

void SdlMachine::Service(std::uint64_t /*runUs*/) {
    if (!sdlUp_) return;
    // A watch as fast as it goes reads keys millions of times a second: the window and its
    // clock are looked at every so many reads, still far more often than a pump is due.
    constexpr unsigned kQuickServices = 64;
    if (replay::Watch* watch = Watching();
        watch != nullptr && watch->AtOnce() && ++quickServices_ % kQuickServices != 0)
        return;
    const std::uint64_t nowUs = WallUs();
    serviceWallUs_ = nowUs;
    UpdateNotice(nowUs);
    if (nowUs >= kGamepadsByUs) StartGamepadsOnce();
    // Events are pumped when the window system has some for us, and every few milliseconds
    // anyway for the sources SDL polls (an open pad's buttons; less often, a pad plugged in);
    // never more often than every kPumpEveryUs.
    if (nowUs >= lastPumpUs_ + kPumpEveryUs) {
        lastPumpUs_ = nowUs;
        const std::uint64_t anyway = pads_.open.empty() ? kPumpForPadsUs : kPumpAnywayUs;
        if (nowUs >= lastFullPumpUs_ + anyway || sdl::EventsWaiting(window_)) {
            lastFullPumpUs_ = nowUs;
            PumpEvents();
        }
    }
    if (nowUs >= nextRefreshUs_) {
        Refresh();
        nextRefreshUs_ = realtime::NextPresentUs(presentClock_, WallUs());
    }
    // No one stops a ranked game to think: in play it goes on, held only where it reads keys.
    if (holdAsked_ && !ranked_) Hold(realtime::kNoDeadline, true);
}

void SdlMachine::PumpEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        HandleEvent(event);
        // A key that went down stays down for the reads until the next pump, even when its
        // release is already queued (a tap, or a release after a focus change): the rest waits.
        if (event.type == SDL_KEYDOWN && !discarding_) {
            eventWakeUs_ = WallUs();
            break;
        }
    }
}

void SdlMachine::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_TEXTINPUT: TypeText(event.text.text); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (TakeAsText(event.key)) break;
            const sdl::WindowKey windowKey =
                sdl::TranslateKey(held_, KeyOfEvent(event.key), event.type == SDL_KEYDOWN,
                                  event.key.repeat != 0, keyBytes_);
            Deliver();
            if (windowKey == sdl::WindowKey::ToggleFullscreen) {
                sdl::ToggleFullscreen(window_);
                redraw_ = true;
            } else if (windowKey == sdl::WindowKey::Screenshot) {
                SaveScreenshot();
            } else if (windowKey == sdl::WindowKey::BoardAgain) {
                if (!notices_.Repost())
                    ShowNotice(ranked_ ? "No word from the board yet"
                                       : "Not a ranked run: no word from a board");
                WakeForNotice();
            } else if (windowKey == sdl::WindowKey::VolumeDown ||
                       windowKey == sdl::WindowKey::VolumeUp) {
                ChangeVolume(windowKey == sdl::WindowKey::VolumeUp);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    sdl::ReleaseAllKeys(held_, keyBytes_);
                    pads_.keys.ReleaseAll(keyBytes_);
                    Deliver();
                    AskHold();
                    if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Back before a ranked game reached a prompt: nothing to hold any more.
                    if (ranked_) holdAsked_ = false;
                    break;
                case SDL_WINDOWEVENT_CLOSE: RequestQuit(); break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    sdl::UpdateRefreshRate(window_);
                    presentClock_.hz = window_.refreshHz;
                    redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    sdl::NoteWindowSize(window_, {event.window.data1, event.window.data2});
                    redraw_ = true;
                    break;
                default: redraw_ = true; break;  // exposed, restored...
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: redraw_ = true; break;
        case SDL_QUIT: RequestQuit(); break;
        default:
            if (sdl::HandleGamepadEvent(pads_, event, keyBytes_)) Deliver();
            break;
    }
}

void SdlMachine::Deliver() {
    if (!discarding_) {
        for (std::uint8_t byte : keyBytes_) DeliverKeyByte(byte);
    }
    keyBytes_.clear();
}

void SdlMachine::DiscardPendingKeys() {
    if (!sdlUp_) return;
    discarding_ = true;
    PumpEvents();
    discarding_ = false;
}

bool SdlMachine::DisplayChanged() const {
    const VideoMode mode = CurrentVideoMode();
    if (redraw_ || window_.noticeChanged || mode != shownMode_ || DacColours() != shownDac_)
        return true;
    if (mode == VideoMode::Graphics)
        return std::memcmp(const_cast<SdlMachine*>(this)->VideoMemory(), shownVideo_.data(),
                           kScreenBytes) != 0;
    return Text().cells != shownText_;
}

void SdlMachine::Refresh() {
    if (!DisplayChanged()) return;
    const VideoMode mode = CurrentVideoMode();
    const bool newFrame = mode == VideoMode::Graphics &&
                          std::memcmp(VideoMemory(), shownVideo_.data(), kScreenBytes) != 0;
    if (redraw_) window_.scaler.Invalidate();
    redraw_ = false;
    shownMode_ = mode;
    if (DacColours() != shownDac_) {
        shownDac_ = DacColours();
        sdl::BuildPalette32(shownDac_, palette_);
    }
    const std::uint64_t before = WallUs();
    bool shown = false;
    if (mode == VideoMode::Graphics) {
        std::memcpy(shownVideo_.data(), VideoMemory(), kScreenBytes);
        shown = sdl::ShowPicture(window_, shownVideo_.data(), {320, 200}, palette_);
    } else {
        shownText_ = Text().cells;
        RenderDisplay(textImage_);
        shown = sdl::ShowPicture(window_, textImage_.indices.data(),
                                 {textImage_.width, textImage_.height}, palette_);
    }
    if (!shown) return;
    const std::uint64_t after = WallUs();
    realtime::NotePresent(stats_, after, newFrame);
    // A present that waited for the display came back at its refresh: put the grid a little
    // before it, so the next present is queued just in time instead of waiting a whole refresh.
    if (window_.vsync && after - before > window_.refreshUs / 4) {
        const std::uint64_t margin = window_.refreshUs / 8;
        presentClock_.baseUs = after > margin ? after - margin : 0;
    }
}

void SdlMachine::ChangeVolume(bool up) {
    volume_ = StepVolume(volume_, up);
    audio_.volume = volume_;
    Report("music volume " + std::to_string(volume_));
    // Kept for a disc to come; without one, the player is told why nothing got louder.
    ShowNotice("Music volume " + std::to_string(volume_) +
               (CdExtension().HasDisc() ? "" : " (no CD: no music to hear)"));
}

WindowOutcome SdlMachine::Outcome() const {
    return {sdl::IsFullscreen(window_), window_.windowedSize.w, window_.windowedSize.h, volume_};
}

int SdlMachine::SaveShownPicture(const std::string& path, std::string& error) const {
    const bool graphics = shownMode_ == VideoMode::Graphics;
    const sdl::Size source =
        graphics ? sdl::Size{320, 200} : sdl::Size{textImage_.width, textImage_.height};
    const std::uint8_t* indices = graphics ? shownVideo_.data() : textImage_.indices.data();
    if (source.w <= 0 || source.h <= 0) {
        error = "nothing shown yet";
        return EAGAIN;
    }
    const sdl::Size size =
        sdl::ScreenshotSize({window_.scaler.Width(), window_.scaler.Height()}, window_.aspect);
    return sdl::WriteRgbPng(
        path, size, sdl::ScalePicture(indices, source, palette_, size, window_.aspect), error);
}

void SdlMachine::SaveScreenshot() {
    for (int n = 1; n < kScreenshotNames; ++n) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "fizzlark-%04d.png", n);
        const std::string name = GameFilePath(Paths(), leaf, false);
        std::error_code ec;
        if (std::filesystem::exists(name, ec) || ec) continue;
        std::string error;
        if (SaveShownPicture(name, error) != 0) {
            Report("screenshot: " + error);
            ShowNotice("Screenshot failed: " + error);
        } else {
            Report("screenshot saved as " + name);
            ShowNotice("Screenshot saved: " + name);
        }
        return;
    }
    Report("screenshot: no free name fizzlark-NNNN.png left");
    ShowNotice("Screenshot failed: no free name left");
}

}  // namespace

Result<std::unique_ptr<Machine>> CreateSdlMachine(const Options& given) {
    Options options = given;
    if (LooksLikeAddress(options.replay)) {
        std::string text, error;
        if (!board::FetchReplay(options.replay, text, error))
            return Error{EINVAL, "--replay=" + options.replay + ": " + error};
        options.replayText = std::move(text);
    }
    // Before the machine: the ticket's seed is the run's.
    std::unique_ptr<board::RankedPlay> ranked = board::RankedPlay::Start(options);
    Result<MachineStart> start = PrepareMachine(options);
    if (!start) return start.error();
    return std::unique_ptr<Machine>(
        std::make_unique<SdlMachine>(std::move(*start), std::move(ranked)));
}

}  // namespace platform
