// SPDX-License-Identifier: MIT
// platform/replay/session.h: the machine's side of replays: counting key reads, recording every
// run, and playing one back with a check at each step.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/host/game_paths.h"
#include "platform/replay/recording.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/score_table.h"
#include "platform/replay/watch.h"

namespace platform::replay {

constexpr int kDivergedExit = 65;  // the replay ran and did not match its recording

// What the session takes from the command line; a replay sets the seed, the words and the free
// memory to the recording's.
struct RunOptions {
    bool headless = false;
    std::string record;  // replay file to write, empty: none
    std::string replay;  // replay file to play back, empty: none
    std::optional<std::string>
        replayText;     // the replay itself, when it was fetched from an address
    std::string cdrom;  // cue sheet, empty: no disc
    bool cdromDoorOpen = false;
    bool freeMemoryGiven = false;  // --free-memory was on the command line
    std::optional<std::uint64_t> seed;
    std::vector<std::string> words;
    std::size_t freeMemory = 0;
    // The run's other files beside the game directory's (what each is, its path): the settings
    // file, the script, the disc, the logs. A --record name may be none of them.
    std::vector<std::pair<std::string, std::string>> otherFiles;
    std::string replayFrom;   // where watching starts: game:N or a time; empty: as the file says
    std::string replaySpeed;  // the watching speed; empty: 1
};

// What the session needs from the machine it lives in.
class Host {
public:
    virtual void DeliverToGame(std::uint8_t byte) = 0;  // straight to the keyboard hook
    virtual std::string ScreenDigest() = 0;             // what the display shows, and the DAC
    virtual std::uint64_t RunTimeUs() = 0;  // the machine's clock: real, or virtual headless
    [[noreturn]] virtual void EndRun(int code) = 0;  // the machine's way out
    // Watching: the recording's window held the game here for wallUs of wall time; the
    // machine shows it held as long (its clock standing still), or less if the viewer says so.
    virtual void ShowHold(std::uint64_t wallUs) { (void)wallUs; }
    // A game's new top-ten entry was just saved; replaySoFar gives the run up to this point.
    virtual void EntrySaved(const TableEntry& entry,
                            const std::function<std::string()>& replaySoFar) {
        (void)entry;
        (void)replaySoFar;
    }

protected:
    ~Host() = default;
};

class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before anything runs, and before the machine exists. With --replay, the recording's seed,
    // word and free memory go into options. A replay that cannot be played, or a --record file
    // that cannot be made: false.
    bool Start(RunOptions& options, const GamePaths& paths, std::string& error);
    // The machine the session lives in, once there is one; before anything runs.
    void Attach(Host& host) { host_ = &host; }

    std::uint64_t Seed() const { return seed_; }
    bool Replaying() const { return replaying_; }
    // The controls of a replay watched in real time (a window, a page); null for every other run.
    Watch* Watching() { return pacedWatch_ ? &watch_ : nullptr; }
    // Where the game's own file name for the score file leads in this run.
    std::string MapFileName(const std::string& name) const;

    // Watching a replay with times in real time: how long this key read must wait (the
    // machine's clock it may go on at), so a recorded key arrives as long after the one before
    // as it did. Only where the game idles (many reads since its last wait): in play the
    // game's own waits keep the pace. 0: go on now, and also for every other run.
    std::uint64_t ReadNotBeforeUs(std::uint64_t nowUs) {
        if (!pacedWatch_ || reads_ != nextDue_) return 0;
        return PaceDue(nowUs);
    }
    // Whether reads should run on without the idle naps: the pacing above decides instead.
    bool PacedWatch() const { return pacedWatch_; }
    // Last step of every key-table read, just before the table is read.
    void KeyRead() {
        if (reads_ == nextDue_) Due();
        ++reads_;
        ++readsSinceWait_;
        pointPending_ = false;
        checks_ = 0;
        points_ = 0;
    }
    // Every event point (key read, wait, retrace wait): counted first, done after the script's events.
    void CountEventPoint(std::uint64_t nowUs) {
        if (nowUs > deadlineUs_) PastTheEnd();
        if (pointPending_) WaitSeen(pointUs_);  // no read followed the last point: it was a wait
        pointPending_ = true;
        pointUs_ = nowUs;
        ++points_;
    }
    void EventPointDone() {
        if (reads_ == exitRead_ && points_ == exitPoints_) EmulatedExit();
    }
    // The answer to the game's quit check; `asked` is the live request (window, signal, script).
    bool QuitCheck(bool asked);
    // A byte from the keyboard controller while the game's hook is in.
    void KeyByte(std::uint8_t byte);
    // The window held the game, its clock standing still, for wallUs; recorded at this read.
    void Held(std::uint64_t wallUs);
    // The game opened one of its files (fd -1: the open failed). A recording takes the files'
    // first contents from the game's own opens, so it adds no file call of its own before them.
    void FileOpened(const std::string& name, int fd);
    // Just before the game opens the score file or replaces it.
    void ScoreFileAccess();
    void ScoreFileRead(std::string_view bytes);
    // A replace of the score file: what the game's editor got (an update) and what it left.
    void ScoreFileReplaced(bool updated, std::string_view before, std::string_view after);
    // The recorded score file's folder goes now: the run is started again in this process.
    void DropStaging();
    // The run ends: the outcome is written or checked. Returns the code to end with.
    int Finish(int code);
    // The run never began (no window to show it): nothing is recorded, no replay is judged.
    void Abandon();

private:
    bool StartRecording(const RunOptions& options, std::string& error);
    std::string RecordTargetInUse(const RunOptions& options) const;
    bool ReadReplay(const RunOptions& options, std::string& error);
    bool StageScoreFile(std::string& error);
    void IndexEvents();
    void NoteScores(std::string_view seen);
    void KeepReplay(const TableEntry& entry, std::string_view table);
    std::string KeptOutcome(std::string_view table);
    // The run cut at this game's entry, as a kept replay holds it; empty when it cannot be had.
    std::string GameReplay(std::string_view table);
    std::uint64_t PaceDue(std::uint64_t nowUs);
    void Due();
    void Add(const Event& event);
    void FlushBytes();
    void WatchForStop(std::uint8_t byte);
    bool StartWatch(const RunOptions& options, std::string& error);
    WatchPlan PlanOfRun() const;
    void WriteHeader();
    void WaitSeen(std::uint64_t nowUs);
    std::uint64_t TakePlayTime();
    std::uint64_t EventTime();
    void NextDue();
    [[noreturn]] void Diverge(const std::string& what);
    [[noreturn]] void EmulatedExit();
    [[noreturn]] void PastTheEnd();
    void CheckMarker(const Event& seen);
    std::optional<std::string> ScoreFileDigest() const;
    std::string ScorePath() const;
    int FinishReplay(int code);

    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    Host* host_ = nullptr;
    GamePaths paths_;
    std::uint64_t seed_ = 0;
    std::uint64_t reads_ = 0;   // key-table reads so far
    std::uint32_t checks_ = 0;  // quit checks since the last read
    std::uint32_t points_ = 0;  // event points since the last read
    std::uint64_t nextDue_ = kNever;
    std::uint64_t exitRead_ = kNever;
    std::uint32_t exitPoints_ = 0;
    unsigned games_ = 0;
    std::vector<std::uint64_t> playedBack_;  // each game's time in play at this machine's pace
    std::vector<std::uint64_t> endedBack_;   // and the run's time at each game's end

    // Time in play: from one wait to the next with few key reads between them (see WaitSeen).
    bool pointPending_ = false;
    std::uint64_t pointUs_ = 0;
    bool waitSeen_ = false;
    std::uint64_t lastWaitUs_ = 0, readsSinceWait_ = 0, playUs_ = 0;
    std::uint64_t lastEventUs_ = 0;  // event times never step back in the file

    // Recording: the header waits for the game's first look at its files.
    Recording recording_;
    Header header_;
    bool headerWritten_ = false;
    bool pictureSeen_ = false, fontSeen_ = false, scoreSeen_ = false;
    Event pending_;  // key bytes of the current read, written when the read happens
    bool quitSeen_ = false;
    // Game ends and entries, for the outcome's games: small, as a session may hold thousands.
    struct GameMark {
        EventKind kind;
        std::uint8_t speed, place;
        std::uint16_t score;
    };
    std::vector<GameMark> markersRecorded_;
    std::vector<Event> GameMarks() const;
    std::optional<std::string> scoreKnown_;  // the score file as this run last saw or left it
    bool saveTopTenReplays_ = true;
    bool keptTooLong_ = false;
    bool abandoned_ = false;

    // Playing back.
    bool replaying_ = false;
    ReplayFile replay_;
    std::vector<const Event*> bytes_, markers_;
    const Event* quit_ = nullptr;
    const Event* exit_ = nullptr;
    std::vector<const Event*> scores_;
    std::vector<const Event*> holds_;
    std::size_t nextHold_ = 0;
    std::vector<std::uint64_t> heldInPlay_;  // the reads of the holds that came in play
    std::size_t nextBytes_ = 0, nextMarker_ = 0, nextScores_ = 0;
    std::uint64_t lastTimeUs_ = 0;
    bool quitGiven_ = false;
    bool stopped_ = false;  // the viewer asked to stop watching
    bool diverged_ = false;
    bool keptReached_ = false;           // a kept game's replay got to its entry
    bool pacedWatch_ = false;            // a window plays a replay with times in real time
    std::uint64_t deadlineUs_ = kNever;  // a replay still running then has gone past its recording
    std::uint64_t lastRead_ = 0;
    Watch watch_;
    std::string tempDir_;
};

}  // namespace platform::replay
