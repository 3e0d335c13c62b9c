// SPDX-License-Identifier: MIT
// platform/replay/watch.cpp: the watching clock, its commands and its line.
#include "platform/replay/watch.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform::replay {
namespace {

// Turns a viewer's key bytes into a run clock that can be sped up, paused, stepped and sought, and
// parses and prints its speeds and times. Key bytes wait as commands until Now or Reach applies
// them, so they take effect at a known wall time. The clock is an anchor, a pair of run time and
// wall time, from which run time goes on at the speed's rate; commands move the anchor up before
// they change that rate. Seeks and skipped waits move run time forward by jumps, while a seek
// backward is only noted for the host to take. The status line reads the same clock.
struct Rate {
    // Run time per wall time as a whole fraction, so the clock needs no floating point: at 1/4, 8
    // s of wall time give 2 s of the run.
    std::uint64_t num, den;
};
// As fast as it goes has no rate: its clock moves only when a wait asks it to.
constexpr std::array<Rate, kWatchSpeeds> kRates = {
    {{1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1}, {0, 0}}};
// Same order as kRates: one speed index picks from both, so a speed added to one table needs its
// place in the other.
constexpr std::array<const char*, kWatchSpeeds> kSpeedNames = {"1/4", "1/2", "1",  "2",
                                                               "4",   "8",   "max"};

constexpr std::uint64_t kSecondUs = 1000000;
// Whole microseconds: 1000000 / 70 gives 14285.
constexpr std::uint64_t kFrameUs = kSecondUs / 70;  // one retrace of the game's display
constexpr std::uint64_t kSeekUs = 5 * kSecondUs, kLongSeekUs = 30 * kSecondUs;
constexpr std::uint64_t kSkipOverUs = kSecondUs;  // shorter waits for a key are left alone
constexpr std::uint64_t kLeadUs = kSecondUs / 2;  // a skipped wait ends this long before its key
constexpr std::uint64_t kRestartGameUs = 3 * kSecondUs;  // later in a game: back to its start
constexpr std::uint64_t kLegendUs = 5 * kSecondUs;
constexpr std::uint64_t kMaxFromUs = std::uint64_t{1} << 48;  // as a replay's times

// PC scan codes, set 1.
constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kEsc = 0x01, kMinus = 0x0C, kEquals = 0x0D, kP = 0x19, kS = 0x1F, kH = 0x23,
                       kN = 0x31, kPeriod = 0x34, kSlash = 0x35, kSpace = 0x39, kPadMinus = 0x4A,
                       kPadPlus = 0x4E, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                       kDown = 0x50, kPageDown = 0x51;

// Twelve digits at most stay far below 64 bits, so the sum cannot overflow before the limit is
// checked. Signs, spaces and empty text fail; after a failure value may hold a partial number.
bool Digits(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= limit;
}

}  // namespace

WatchCommand CommandOfKey(WatchKeys& keys, std::uint8_t byte) {
    // The prefix has the high bit set as well, so it must be caught before the test for releases,
    // which would drop it.
    if (byte == kExtended) {
        keys.extended = true;
        return WatchCommand::None;
    }
    const bool extended = keys.extended;
    // The prefix holds for one byte only, whether that byte is a press or a release.
    keys.extended = false;
    if (byte & 0x80) return WatchCommand::None;  // releases
    switch (byte) {
        case kEsc: return WatchCommand::Stop;
        case kSpace: return WatchCommand::Pause;
        case kEquals:
        case kPadPlus: return WatchCommand::Faster;
        case kMinus:
        case kPadMinus: return WatchCommand::Slower;
        case kS: return WatchCommand::SkipWaits;
        case kN: return WatchCommand::NextGame;
        case kP: return WatchCommand::PreviousGame;
        case kPeriod: return WatchCommand::Step;
        case kH:
        case kSlash: return WatchCommand::Legend;
        case kLeft: return WatchCommand::Back;
        case kRight: return WatchCommand::Forward;
        case kDown:
        case kPageDown: return WatchCommand::BackLong;
        case kUp:
        case kPageUp: return WatchCommand::ForwardLong;
        default: break;
    }
    (void)extended;  // the arrows and their keypad twins do the same
    return WatchCommand::None;
}

std::optional<int> ParseWatchSpeed(std::string_view text) {
    // "max" ends in an x of its own and would be cut to "ma"; "8x" becomes "8".
    if (text != "max" && !text.empty() && (text.back() == 'x' || text.back() == 'X'))
        text.remove_suffix(1);
    if (text == "0.25" || text == ".25") return 0;
    if (text == "0.5" || text == ".5") return 1;
    for (int i = 0; i < kWatchSpeeds; ++i)
        if (text == kSpeedNames[static_cast<std::size_t>(i)]) return i;
    return std::nullopt;
}

std::string WatchSpeedText(int speed) {
    const std::string name =
        kSpeedNames[static_cast<std::size_t>(std::clamp(speed, 0, kFastestSpeed))];
    return speed == kFastestSpeed ? name : name + " x";
}

// Without the " x" of WatchSpeedText: ParseWatchSpeed drops only the letter, and "2 " with its
// space left matches no name.
std::string ParseableSpeed(int speed) {
    return kSpeedNames[static_cast<std::size_t>(std::clamp(speed, 0, kFastestSpeed))];
}

std::optional<WatchFrom> ParseWatchFrom(std::string_view text) {
    WatchFrom from;
    if (text.starts_with("game:")) {
        std::uint64_t n = 0;
        // Games count from 1, and 0 in WatchFrom means that the time is used, so "game:0" is
        // refused.
        if (!Digits(text.substr(5), 65535, n) || n == 0) return std::nullopt;
        from.game = static_cast<unsigned>(n);
        return from;
    }
    std::uint64_t fractionUs = 0;
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 6) return std::nullopt;
        std::uint64_t digits = 0;
        if (!Digits(fraction, 999999, digits)) return std::nullopt;
        // Pads to six digits, so that they count microseconds: ".25" reads as 25 and four tens
        // make it 250000.
        for (std::size_t i = fraction.size(); i < 6; ++i) digits *= 10;
        fractionUs = digits;
        text = text.substr(0, dot);
    }
    std::uint64_t seconds = 0;
    int parts = 0;
    // Each further part makes the earlier ones sixty times as much: "1:02:03" goes 1, 62, 3723
    // seconds. Only the first part may pass 59, so "90" and "90:00" are taken. An empty part, as
    // in "1:", fails in Digits.
    for (;;) {
        const std::size_t colon = text.find(':');
        std::uint64_t part = 0;
        const bool first = parts == 0;
        if (!Digits(text.substr(0, colon), first ? kMaxFromUs / kSecondUs : 59, part))
            return std::nullopt;
        seconds = seconds * 60 + part;
        if (++parts > 3) return std::nullopt;
        if (colon == std::string_view::npos) break;
        text = text.substr(colon + 1);
    }
    from.timeUs = seconds * kSecondUs + fractionUs;
    // The limit on the first part does not bound the total once minutes or hours multiply it, so
    // the whole is checked again; the product still fits 64 bits.
    if (from.timeUs > kMaxFromUs) return std::nullopt;
    return from;
}

// Rounds down to whole seconds; hours appear from 3600 s on, so 3599 s reads "59:59" and 3600 s
// "1:00:00".
std::string ClockText(std::uint64_t us) {
    const std::uint64_t s = us / kSecondUs;
    char text[40];
    if (s >= 3600)
        std::snprintf(
            text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
            static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    return text;
}

// Sets no more than the plan, seek target, speed and legend; clock, pause, skipping and ended
// games stay as they are. A start later than the clock is simply a seek under way, which Reach
// carries out.
void Watch::Start(const WatchPlan& plan, std::uint64_t fromUs, int speed, bool legend) {
    plan_ = plan;
    seekUs_ = fromUs;
    speed_ = std::clamp(speed, 0, kFastestSpeed);
    legendAtStart_ = legend;
}

std::uint64_t Watch::Now(std::uint64_t wallUs) {
    // Commands go first, since they may change the speed or the pause that the time below is
    // reckoned with.
    Apply(wallUs);
    std::uint64_t now = runUs_;
    if (!paused_ && !RunsAtOnce() && wallUs > wallUs_) {
        const Rate r = kRates[static_cast<std::size_t>(speed_)];
        // Reckoned from the anchor without moving it, so rounding down does not add up from call
        // to call. Anchored at run 4 s and wall 10 s, at double speed, wall 13 s gives 4 + 3 * 2 =
        // 10 s.
        now += (wallUs - wallUs_) * r.num / r.den;
    }
    shownUs_ = std::max(shownUs_, now);
    return shownUs_;
}

// Books the time since the last anchor at the speed it ran at. It must come before a change of
// speed, pause or seek target, or that stretch would count at the new rate. While paused only the
// wall side moves, so the pause adds nothing to the run when it ends.
void Watch::Anchor(std::uint64_t wallUs) {
    if (!paused_ && !RunsAtOnce() && wallUs > wallUs_) {
        const Rate r = kRates[static_cast<std::size_t>(speed_)];
        runUs_ += (wallUs - wallUs_) * r.num / r.den;
    }
    wallUs_ = std::max(wallUs_, wallUs);
}

void Watch::JumpTo(std::uint64_t runUs, std::uint64_t wallUs) {
    Anchor(wallUs);
    // Takes the latest of the three, so a jump never goes behind a time already told.
    runUs_ = std::max({runUs_, runUs, shownUs_});
}

bool Watch::Reach(std::uint64_t runUs, std::uint64_t wallUs) {
    if (Now(wallUs) >= runUs) return true;
    if (stopped_ || speed_ == kFastestSpeed) {
        JumpTo(runUs, wallUs);
        return true;
    }
    // Tested before the pause, so a seek goes through while paused too. Seeking to 60 s, a wait
    // for 40 s ends at once and the seek goes on; a wait for 90 s brings the clock to 60 s and
    // then runs on at the speed.
    if (seekUs_ > runUs_) {
        JumpTo(std::min(runUs, seekUs_), wallUs);  // and at the target, the speed again
        return runUs_ >= runUs;
    }
    // Paused, only waits within the frames stepped so far may end.
    if (paused_ && runUs <= stepUs_) {
        JumpTo(runUs, wallUs);
        return true;
    }
    return false;
}

std::uint64_t Watch::WallOf(std::uint64_t runUs) const {
    if (stopped_ || RunsAtOnce() || runUs <= runUs_) return wallUs_;
    if (paused_) return kWatchNever;
    const Rate r = kRates[static_cast<std::size_t>(speed_)];
    // Rounds up, so that the run time has really come at the wall time given: at double speed 5 us
    // need 3, as 2 would reach only 4. The speed without a rate never gets here, which keeps the
    // division from zero.
    return wallUs_ + ((runUs - runUs_) * r.den + r.num - 1) / r.num;
}

void Watch::Key(std::uint8_t byte) {
    if (const WatchCommand c = CommandOfKey(keys_, byte); c != WatchCommand::None)
        pending_.push_back(c);
}

void Watch::Apply(std::uint64_t wallUs) {
    if (!pending_.empty()) {
        const std::vector<WatchCommand> commands = std::move(pending_);
        pending_.clear();
        for (const WatchCommand c : commands) Command(c, wallUs);
    }
    // After the commands, because SkipWaits may have just set a jump; 0 means there is none.
    if (jumpUs_ != 0) {
        JumpTo(jumpUs_, wallUs);
        jumpUs_ = 0;
    }
}

void Watch::Seek(std::uint64_t targetUs, std::uint64_t wallUs) {
    Anchor(wallUs);
    targetUs = std::min(targetUs, plan_.lengthUs);
    // The clock cannot go back, so it stays where it is and only the target is noted.
    if (targetUs < runUs_) {
        rewind_ = targetUs;
        return;
    }
    seekUs_ = targetUs;
}

void Watch::Command(WatchCommand command, std::uint64_t wallUs) {
    if (stopped_) return;
    Anchor(wallUs);
    // Commands reckon from the time the viewer was last told, if that is later.
    runUs_ = std::max(runUs_, shownUs_);
    const std::uint64_t now = runUs_;
    // Two presses of Forward at 10 s thus lead to 20 s, not twice to 15 s.
    const std::uint64_t ahead = std::max(now, seekUs_);  // seeks on from a seek under way
    // Stops at 0, where the unsigned subtraction would wrap round.
    const auto back = [&](std::uint64_t by) { return now > by ? now - by : 0; };
    switch (command) {
        case WatchCommand::None: break;
        case WatchCommand::Pause:
            paused_ = !paused_;
            stepUs_ = now;
            break;
        case WatchCommand::Faster: speed_ = std::min(speed_ + 1, kFastestSpeed); break;
        case WatchCommand::Slower: speed_ = std::max(speed_ - 1, 0); break;
        case WatchCommand::SkipWaits:
            skipping_ = !skipping_;
            // Turned on in the middle of a wait, it skips that wait too: at 30 s with the key due
            // at 40 s, the clock goes to 39.5 s.
            if (skipping_ && keyDueUs_ > now + kSkipOverUs) jumpUs_ = keyDueUs_ - kLeadUs;
            break;
        case WatchCommand::Step:
            if (!paused_) {
                paused_ = true;
                stepUs_ = now;
            } else {
                // Steps add up when several come before the run has used them.
                stepUs_ = std::max(stepUs_, now) + kFrameUs;
            }
            break;
        case WatchCommand::NextGame: {
            const unsigned g = GameNow();
            // GameNow counts from 1 and the starts from 0, so index g is the next game; in the
            // last game this goes to the end of the run.
            Seek(g < plan_.gameStartUs.size() ? plan_.gameStartUs[g] : plan_.lengthUs, wallUs);
            break;
        }
        case WatchCommand::PreviousGame: {
            const unsigned g = GameNow();
            const std::vector<std::uint64_t>& starts = plan_.gameStartUs;
            const std::uint64_t own = g >= 1 && g <= starts.size() ? starts[g - 1] : 0;
            // With game 3 starting at 100 s, 104 s goes back to 100 s, but 102 s goes to the start
            // of game 2. Early in game 1 it goes to 0.
            Seek(now > own + kRestartGameUs        ? own
                 : g >= 2 && g - 2 < starts.size() ? starts[g - 2]
                                                   : 0,
                 wallUs);
            break;
        }
        case WatchCommand::Back: Seek(back(kSeekUs), wallUs); break;
        case WatchCommand::BackLong: Seek(back(kLongSeekUs), wallUs); break;
        case WatchCommand::Forward: Seek(ahead + kSeekUs, wallUs); break;
        case WatchCommand::ForwardLong: Seek(ahead + kLongSeekUs, wallUs); break;
        case WatchCommand::Legend:
            legendAtStart_ = false;
            legendUntilWallUs_ = legendUntilWallUs_ > wallUs ? 0 : wallUs + kLegendUs;
            break;
        case WatchCommand::Stop: Stop(); break;
    }
}

// The due time is kept even with skipping off, for SkipWaits to use later. The jump itself waits
// for the next Apply, and the farther of two wins.
void Watch::KeyWait(std::uint64_t nowUs, std::uint64_t dueUs) {
    keyDueUs_ = dueUs;
    if (skipping_ && dueUs > nowUs + kSkipOverUs) jumpUs_ = std::max(jumpUs_, dueUs - kLeadUs);
}

// Reach now ends each wait at once, and Command ignores what comes after.
void Watch::Stop() {
    stopped_ = true;
    paused_ = false;
}

std::optional<std::uint64_t> Watch::TakeRewind() {
    std::optional<std::uint64_t> r = rewind_;
    // Cleared so that one seek gives one rewind; a second seek backward before this call replaces
    // the target.
    rewind_.reset();
    return r;
}

unsigned Watch::GameNow() const {
    const auto games = static_cast<unsigned>(plan_.gameStartUs.size());
    // Stays at the last game once all have ended, and gives 1 when the plan lists none.
    return std::min(gamesEnded_ + 1, std::max(games, 1u));
}

std::string Watch::Legend() {
    return "Space pause  -/+ speed  S skip  P/N game  . frame  arrows seek  Esc stop";
}

std::string Watch::Line(std::uint64_t wallUs) {
    if (legendAtStart_) {
        legendAtStart_ = false;
        // Counted from the first line asked for, in wall time, so the legend goes away even while
        // paused.
        legendUntilWallUs_ = wallUs + kLegendUs;
    }
    if (wallUs < legendUntilWallUs_) return Legend();
    return Marker(wallUs);
}

std::string Watch::Marker(std::uint64_t wallUs) {
    // Must come first: it applies waiting commands, so the pause, speed and skipping named below
    // are the current ones.
    const std::uint64_t now = Now(wallUs);
    std::string line = "REPLAY " + (paused_ ? std::string("paused") : WatchSpeedText(speed_));
    if (skipping_) line += " skip";
    if (!plan_.gameStartUs.empty())
        line += " - game " + std::to_string(GameNow()) + " of " +
                std::to_string(plan_.gameStartUs.size());
    return line + " - " + ClockText(std::min(now, plan_.lengthUs)) + " / " +
           ClockText(plan_.lengthUs);
}

}  // namespace platform::replay
