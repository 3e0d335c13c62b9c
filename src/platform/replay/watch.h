// SPDX-License-Identifier: MIT
// platform/replay/watch.h: watching a replay as a video is watched: the run's clock at a chosen
// speed, paused, stepped, sought, and the line that tells the viewer where the run is.
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::replay {

enum class WatchCommand : std::uint8_t {
    None,
    Pause,  // pause or go on
    Faster,
    Slower,
    SkipWaits,  // skipping the waits for a key, on or off
    NextGame,
    PreviousGame,
    Step,  // one frame on, paused
    Back,  // seeks
    Forward,
    BackLong,
    ForwardLong,
    Legend,
    Stop,
};

// Live key bytes (PC scan codes, make and break) to commands; keeps the E0 prefix between bytes.
struct WatchKeys {
    bool extended = false;
};
WatchCommand CommandOfKey(WatchKeys& keys, std::uint8_t byte);

// The speeds, slowest first; the last is as fast as the machine goes.
constexpr int kWatchSpeeds = 7;
constexpr int kNormalSpeed = 2;
constexpr int kFastestSpeed = kWatchSpeeds - 1;
// "1/4", "0.25", "2", "8x", "max"...: the speed's index, or nullopt.
std::optional<int> ParseWatchSpeed(std::string_view text);
std::string WatchSpeedText(int speed);  // "1/4 x", "2 x", "max"
std::string ParseableSpeed(int speed);  // "1/4", "2", "max": what ParseWatchSpeed takes

// Where watching starts: a game's start (game:N) or a time on the run's clock (S, M:SS or
// H:MM:SS, each with an optional .fraction).
struct WatchFrom {
    unsigned game = 0;  // 0: timeUs
    std::uint64_t timeUs = 0;
};
std::optional<WatchFrom> ParseWatchFrom(std::string_view text);
std::string ClockText(std::uint64_t us);  // "1:12", "1:02:03"

// What the recording tells of the run: where each game starts and how long it all is.
struct WatchPlan {
    std::vector<std::uint64_t> gameStartUs;  // game N from [N - 1]: a moment before its first key
    std::uint64_t lengthUs = 0;
    unsigned rankedGame = 0;  // a kept game's (or a board run's) number, 0: a whole run
};

constexpr std::uint64_t kWatchNever = std::numeric_limits<std::uint64_t>::max();

// The controller. Its clock is the run's: the machine asks it what run time its own (wall)
// clock means and whether a wait may end; every other part of the run (reads, checks, the
// game) goes on as in plain watching, so whatever the viewer does, the replay is checked whole.
// A seek backward cannot be done in place: the host re-simulates from the start (TakeRewind).
class Watch {
public:
    // legend: shown for a while at the start (not when a seek started this run again).
    void Start(const WatchPlan& plan, std::uint64_t fromUs, int speed, bool legend);

    // The run's time at the host's wall time (microseconds of any clock that never steps
    // back); applies the commands that came meanwhile. Never steps back either.
    std::uint64_t Now(std::uint64_t wallUs);
    // Whether a wait for run time runUs may end now: it has come, or the watch goes there at
    // once (as fast as it goes, seeking, stepping, skipping a wait).
    bool Reach(std::uint64_t runUs, std::uint64_t wallUs);
    // The wall time at which run time runUs comes at this speed; kWatchNever while paused.
    std::uint64_t WallOf(std::uint64_t runUs) const;

    // A live key byte: its command is done at the next Now or Reach.
    void Key(std::uint8_t byte);
    void Command(WatchCommand command, std::uint64_t wallUs);
    // To targetUs on the run's clock: forward at once, backward by TakeRewind.
    void Seek(std::uint64_t targetUs, std::uint64_t wallUs);
    // The game reads keys until the recording's next key at dueUs: with skipping on, most of
    // the wait goes.
    void KeyWait(std::uint64_t nowUs, std::uint64_t dueUs);
    void GameEnded() { ++gamesEnded_; }
    // The viewer (or the window's close) ends watching: the run goes on to its end at once.
    void Stop();
    bool Stopped() const { return stopped_; }
    // A seek backward asked for: where to re-simulate to, once.
    std::optional<std::uint64_t> TakeRewind();

    // The line over the window's picture: the legend for a while at the start and on demand,
    // else "REPLAY 2 x - game 3 of 6 - 1:12 / 4:05".
    std::string Line(std::uint64_t wallUs);
    // The second part alone, for a face whose buttons say what the keys do.
    std::string Marker(std::uint64_t wallUs);
    static std::string Legend();

    bool Paused() const { return paused_; }
    // Its clock goes only as the waits ask (as fast as it goes, seeking, stopped): the wall
    // clock does not move it.
    bool AtOnce() const { return stopped_ || RunsAtOnce(); }
    int Speed() const { return speed_; }
    bool Skipping() const { return skipping_; }
    unsigned GameNow() const;
    std::uint64_t LengthUs() const { return plan_.lengthUs; }
    const WatchPlan& Plan() const { return plan_; }

private:
    bool RunsAtOnce() const { return speed_ == kFastestSpeed || seekUs_ > runUs_; }
    void Anchor(std::uint64_t wallUs);
    void JumpTo(std::uint64_t runUs, std::uint64_t wallUs);
    void Apply(std::uint64_t wallUs);

    WatchPlan plan_;
    WatchKeys keys_;
    std::vector<WatchCommand> pending_;
    std::uint64_t runUs_ = 0;    // run time at wallUs_
    std::uint64_t wallUs_ = 0;   // the anchor: from here run time goes at the speed
    std::uint64_t shownUs_ = 0;  // the latest run time told
    int speed_ = kNormalSpeed;
    bool paused_ = false;
    bool skipping_ = false;
    bool stopped_ = false;
    std::uint64_t seekUs_ = 0;    // run time to go to at once
    std::uint64_t stepUs_ = 0;    // paused, run time may go this far
    std::uint64_t keyDueUs_ = 0;  // the recording's next key, while the game waits for it
    std::uint64_t jumpUs_ = 0;    // a wait skipped: run time goes here at the next look
    std::uint64_t legendUntilWallUs_ = 0;
    bool legendAtStart_ = true;
    std::optional<std::uint64_t> rewind_;
    unsigned gamesEnded_ = 0;
};

}  // namespace platform::replay
