// SPDX-License-Identifier: MIT
// platform/replay/session.cpp: recording as the run goes, and playing back with the checks.
#include "platform/replay/session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/clock.h"
#include "platform/base/report.h"
#include "platform/host/posix_files.h"
#include "platform/replay/sha256.h"
#include "platform/replay/top_ten_replays.h"

#ifndef FIZZ_VERSION
#error "FIZZ_VERSION comes from the build"
#endif

namespace platform::replay {
namespace {

constexpr std::size_t kMaxReplayBytes = kMaxRecordBytes;
constexpr std::uint64_t kPastTheEndUs = 10000000;
// A stretch from one wait to the next with fewer key reads than a polling prompt makes between
// naps is the game pacing itself: play. The rule counts reads, not time, so a replay of the run
// (headless or not) divides it the same way.
constexpr std::uint64_t kPlayReadsPerWait = 64;

constexpr std::size_t kMaxDataFileBytes = 64u << 20;
using facts::kEscMake;
constexpr std::uint64_t kLeadUs = 1000000;  // watching a game starts this long before its first key

std::optional<std::string> FileDigest(const std::string& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path, kMaxDataFileBytes);
    if (!bytes) return std::nullopt;
    return DigestHex(Sha256(*bytes));
}

std::string Now(const char* format) {
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

CdromAtStart CdromOf(const RunOptions& o) {
    if (o.cdrom.empty()) return CdromAtStart::None;
    return o.cdromDoorOpen ? CdromAtStart::DiscDoorOpen : CdromAtStart::Disc;
}

const char* CdromText(CdromAtStart c) {
    switch (c) {
        case CdromAtStart::Disc: return "with a disc in the drive";
        case CdromAtStart::DiscDoorOpen: return "with a disc and the drive's tray open";
        case CdromAtStart::None: break;
    }
    return "without a disc";
}

std::string Read(std::uint64_t n) { return std::to_string(n); }
std::string Games(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " game" : " games"); }

std::string Describe(const Event& e) {
    switch (e.kind) {
        case EventKind::GameOver: return "a game's end";
        case EventKind::Entry:
            return "a top-ten entry (speed " + std::to_string(e.speed) + ", place " +
                   std::to_string(e.place) + ", score " + std::to_string(e.score) + ", name " +
                   Quote(e.name) + ")";
        case EventKind::Quit: return "a quit request";
        case EventKind::Exit: return "the end of the run (exit " + std::to_string(e.exitCode) + ")";
        case EventKind::Scores: return "the score file as another copy left it";
        case EventKind::Hold: return "a hold";
        case EventKind::Bytes: break;
    }
    return "key bytes";
}

// Where the replay's own score file may live: TMPDIR, /tmp, and last the game directory, so a
// run never refuses to start for want of a temporary folder.
std::vector<std::string> TempFolderCandidates(const std::string& gameDir) {
    std::vector<std::string> bases;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') bases.emplace_back(tmp);
    bases.emplace_back("/tmp");
    bases.push_back(gameDir);
    return bases;
}

constexpr char kReplayFolderPrefix[] = "fizzlark-replay-";
constexpr time_t kStaleSeconds = 3600;

// fizzlark-replay-PID-XXXXXX, as mkdtemp fills it in; gives the PID.
bool IsReplayFolderName(const std::string& name, long& pid) {
    const std::size_t prefix = sizeof kReplayFolderPrefix - 1;
    if (name.size() < prefix + 9 || name.compare(0, prefix, kReplayFolderPrefix) != 0) return false;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || name.size() - dash - 1 != 6) return false;
    for (std::size_t i = prefix; i < dash; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    for (std::size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    return pid > 0;
}

// A watcher killed outright leaves its folder: the next one removes it (only our names, our
// own folders, whose process is gone or which are over an hour old).
void RemoveStaleReplayFolders(const std::string& base) {
    std::error_code ec;
    const time_t now = time(nullptr);
    for (const auto& item : std::filesystem::directory_iterator(base, ec)) {
        long pid = 0;
        const std::string name = item.path().filename().string();
        if (!IsReplayFolderName(name, pid) || pid == static_cast<long>(getpid())) continue;
        struct stat st {};
        if (lstat(item.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const bool gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (gone || now - st.st_mtime > kStaleSeconds) std::filesystem::remove_all(item.path(), ec);
    }
}

bool MakeReplayFolder(const std::string& base, std::string& made) {
    std::string dir = base + "/" + kReplayFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return false;
    made = dir;
    return true;
}

// Into the replay's own folder: nobody else writes there.
int WriteScoreFile(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        else done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

Session::~Session() {
    if (!tempDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempDir_, ec);
    }
}

bool Session::Start(RunOptions& options, const GamePaths& paths, std::string& error) {
    paths_ = paths;
    if (options.replay.empty()) return StartRecording(options, error);
    replaying_ = true;
    saveTopTenReplays_ = false;
    if (!ReadReplay(options, error) || !StageScoreFile(error)) return false;
    const Header& h = replay_.header;
    seed_ = h.seed;
    options.seed = h.seed;
    options.words.clear();
    if (h.word) options.words.push_back(*h.word);
    options.freeMemory = static_cast<std::size_t>(h.freeMemory);
    IndexEvents();
    pacedWatch_ = !options.headless && replay_.version >= 2;
    if (!StartWatch(options, error)) return false;
    // A recording's end is its last event: a run going on well past it (twice its time and ten
    // seconds more, whatever clock replays it) is no longer the recorded one.
    if (replay_.version >= 2) deadlineUs_ = 2 * std::min(lastTimeUs_, kMaxTimeUs) + kPastTheEndUs;
    return true;
}

bool Session::StartRecording(const RunOptions& options, std::string& error) {
    if (!options.replayFrom.empty() || !options.replaySpeed.empty()) {
        error = std::string(options.replayFrom.empty() ? "--replay-speed" : "--replay-from") +
                " is for watching a replay: it needs --replay";
        return false;
    }
    seed_ = options.seed ? *options.seed : RealTimeNs();
    Header& h = header_;
    h.program = FIZZ_VERSION;
    h.seed = seed_;
    if (!options.words.empty()) h.word = options.words.front();
    h.freeMemory = options.freeMemory;
    h.cdrom = CdromOf(options);
    h.recordedOn =
        std::string(options.headless ? "headless" : "window") + " " + Now("%Y-%m-%d %H:%M:%S");
    if (saveTopTenReplays_)
        RemoveStaleTempFiles(paths_.gameDir + "/replays");  // what a killed save left
    if (!options.record.empty()) {
        if (std::string inUse = RecordTargetInUse(options); !inUse.empty()) {
            error = "--record=" + options.record + ": " + inUse +
                    "; a replay is never written over a file the run uses";
            return false;
        }
    }
    return recording_.Start(options.record, paths_.gameDir, error);
}

// What FILE or FILE.part would replace that the run itself reads or writes; empty: nothing.
std::string Session::RecordTargetInUse(const RunOptions& options) const {
    std::vector<std::pair<std::string, std::string>> uses = {
        {"the game's score file", GameFilePath(paths_, kScoreFileName, false)},
        {"the game's start-up picture", GameFilePath(paths_, kPictureFileName, false)},
        {"the game's start-up picture", GameFilePath(paths_, kPictureFileName, true)},
        {"the game's font file", GameFilePath(paths_, kFontFileName, false)},
        {"the game's font file", GameFilePath(paths_, kFontFileName, true)}};
    uses.insert(uses.end(), options.otherFiles.begin(), options.otherFiles.end());
    // Whatever the run has open already: the disc's tracks, a console sent to a file.
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator("/proc/self/fd", ec))
        uses.emplace_back("open in this run (descriptor " + item.path().filename().string() + ")",
                          item.path().string());
    for (const std::string& target : {options.record, options.record + ".part"}) {
        std::string real;
        struct stat st {};
        const bool resolved = PosixResolve(target, real) == 0;
        const bool exists = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        for (const auto& [what, path] : uses) {
            std::string otherReal;
            if ((resolved && PosixResolve(path, otherReal) == 0 && otherReal == real &&
                 path.find("/proc/self/fd/") != 0) ||
                (exists && SameFiles(target, path)))
                return target + " is " + what;
        }
    }
    return "";
}

// Where each game starts: a moment before the key that began it on the start screen, and never
// before the game ahead of it had ended.
WatchPlan Session::PlanOfRun() const {
    WatchPlan plan;
    plan.lengthUs = lastTimeUs_;
    plan.rankedGame = replay_.outcome.keptGame;
    std::uint64_t afterUs = 0;
    std::size_t b = 0;  // the first key bytes after the marker before
    for (const Event* m : markers_) {
        if (m->kind == EventKind::GameOver) {
            std::uint64_t start = afterUs;
            for (std::size_t i = b; i < bytes_.size() && bytes_[i]->read < m->read; ++i) {
                const std::vector<std::uint8_t>& k = bytes_[i]->bytes;
                if (std::find(k.begin(), k.end(), facts::kBeginGameMake) == k.end()) continue;
                const std::uint64_t t = bytes_[i]->timeUs;
                start = std::max(afterUs, t > kLeadUs ? t - kLeadUs : 0);
                break;
            }
            plan.gameStartUs.push_back(std::min(start, m->timeUs));
        }
        while (b < bytes_.size() && bytes_[b]->read < m->read) ++b;
        afterUs = m->timeUs;
    }
    return plan;
}

bool Session::StartWatch(const RunOptions& options, std::string& error) {
    std::uint64_t fromUs = 0;
    int speed = kNormalSpeed;
    const WatchPlan plan = PlanOfRun();
    if (!options.replaySpeed.empty()) {
        const std::optional<int> s = ParseWatchSpeed(options.replaySpeed);
        if (!s) {
            error = "--replay-speed=" + options.replaySpeed +
                    ": not a speed (1/4, 1/2, 1, 2, 4, 8 or max)";
            return false;
        }
        speed = *s;
    }
    if (!options.replayFrom.empty()) {
        const std::optional<WatchFrom> from = ParseWatchFrom(options.replayFrom);
        if (!from) {
            error = "--replay-from=" + options.replayFrom +
                    ": not game:N or a time (seconds, M:SS or H:MM:SS)";
            return false;
        }
        if (from->game > plan.gameStartUs.size()) {
            error = "--replay-from=" + options.replayFrom + ": the replay has " +
                    Games(plan.gameStartUs.size());
            return false;
        }
        fromUs = from->game != 0 ? plan.gameStartUs[from->game - 1] : from->timeUs;
        if (fromUs > plan.lengthUs) {
            error = "--replay-from=" + options.replayFrom + ": the replay is only " +
                    ClockText(plan.lengthUs) + " long";
            return false;
        }
    } else if (plan.rankedGame != 0 && plan.rankedGame <= plan.gameStartUs.size()) {
        fromUs = plan.gameStartUs[plan.rankedGame - 1];  // a kept or board run: its game
    }
    watch_.Start(plan, fromUs, speed, options.replayFrom.empty());
    return true;
}

// The replay is read and checked against this run's options and files before anything runs.
bool Session::ReadReplay(const RunOptions& options, std::string& error) {
    const std::string what = "--replay=" + options.replay + ": ";
    const std::optional<std::string> text =
        options.replayText ? options.replayText : ReadWholeFile(options.replay, kMaxReplayBytes);
    if (!text) {
        error = what + "cannot be read, or is not a regular file of at most 16 MiB";
        return false;
    }
    if (!ParseReplay(*text, replay_, error)) {
        error = what + error;
        return false;
    }
    const Header& h = replay_.header;
    if (h.program != FIZZ_VERSION) {
        error = what + "recorded by fizzlark " + h.program + "; this is fizzlark " FIZZ_VERSION;
        return false;
    }
    if (options.seed) {
        error = "--seed cannot be used with --replay: the replay brings its own";
        return false;
    }
    if (!options.words.empty()) {
        error = "a command-line word cannot be used with --replay: the replay brings its own";
        return false;
    }
    if (options.freeMemoryGiven) {
        error = "--free-memory cannot be used with --replay: the replay brings its own";
        return false;
    }
    if (CdromOf(options) != h.cdrom) {
        error = what + "recorded " + CdromText(h.cdrom) + ", this run is " +
                CdromText(CdromOf(options)) + " (the disc's presence changes the game)";
        return false;
    }
    // The files the game will read: the game directory's, or the installed ones.
    const std::optional<std::string> picture =
        FileDigest(GameFilePath(paths_, kPictureFileName, true));
    const std::string fontPath = GameFilePath(paths_, kFontFileName, true);
    const std::optional<std::string> font = FileDigest(fontPath);
    // The picture's wait reads keys, so a missing picture changes every read number after it;
    // another picture changes only what is shown. The font's letters are drawn into the playfield
    // the wall and body tests look at, so another font may change the rules.
    if (h.picture.has_value() != picture.has_value()) {
        error = what + std::string("recorded ") + (h.picture ? "with" : "without") +
                " the start-up picture " + kPictureFileName + ", which is " +
                (picture ? "here" : "missing here");
        return false;
    }
    if (h.font != font) {
        error = what + (!h.font ? std::string("recorded with no font file ") + kFontFileName +
                                      "; this run has " + fontPath
                        : font ? "recorded with another font file than " + fontPath
                               : std::string("recorded with the font file ") + kFontFileName +
                                     ", which is missing here (" + fontPath + ")");
        return false;
    }
    if (h.picture != picture)
        Report(what + "recorded with another start-up picture; it plays the same");
    return true;
}

// The recorded score file goes into a folder of its own, so watching never touches the player's.
bool Session::StageScoreFile(std::string& error) {
    std::string made;
    for (const std::string& base : TempFolderCandidates(paths_.gameDir)) {
        RemoveStaleReplayFolders(base);
        if (MakeReplayFolder(base, made)) break;
    }
    if (made.empty()) {
        error =
            "--replay: cannot make a folder for the recorded score file (tried TMPDIR, /tmp and "
            "the game directory)";
        return false;
    }
    tempDir_ = made;
    if (replay_.header.scoreFile) {
        if (const int e =
                WriteScoreFile(tempDir_ + "/" + kScoreFileName, *replay_.header.scoreFile)) {
            error = "--replay: cannot write the recorded score file into " + tempDir_ + ": " +
                    WriteErrorText(e);
            return false;
        }
    }
    return true;
}

void Session::IndexEvents() {
    for (const Event& e : replay_.events) {
        switch (e.kind) {
            case EventKind::Bytes: bytes_.push_back(&e); break;
            case EventKind::GameOver:
            case EventKind::Entry: markers_.push_back(&e); break;
            case EventKind::Quit: quit_ = quit_ ? quit_ : &e; break;
            case EventKind::Scores: scores_.push_back(&e); break;
            case EventKind::Exit: exit_ = &e; break;
            case EventKind::Hold: holds_.push_back(&e); break;
        }
    }
    // Lines edited by hand may stand out of order; each kind plays in read order.
    const auto byRead = [](const Event* a, const Event* b) { return a->read < b->read; };
    std::stable_sort(bytes_.begin(), bytes_.end(), byRead);
    std::stable_sort(markers_.begin(), markers_.end(), byRead);
    std::stable_sort(scores_.begin(), scores_.end(), byRead);
    std::stable_sort(holds_.begin(), holds_.end(), byRead);
    // The recording's --max-time ended it at that event point.
    if (exit_ && exit_->exitCode == 124) {
        exitRead_ = exit_->read;
        exitPoints_ = exit_->count;
    }
    for (const Event& e : replay_.events) {
        lastRead_ = std::max(lastRead_, e.read);
        lastTimeUs_ = std::max(lastTimeUs_, e.timeUs);
    }
    NextDue();
}

std::string Session::ScorePath() const {
    return GameFilePath(paths_, MapFileName(kScoreFileName), false);
}

std::string Session::MapFileName(const std::string& name) const {
    if (tempDir_.empty() || name != kScoreFileName) return name;
    return tempDir_ + "/" + name;
}

void Session::NextDue() {
    nextDue_ = exit_ ? exit_->read : kNever;
    if (nextBytes_ < bytes_.size()) nextDue_ = std::min(nextDue_, bytes_[nextBytes_]->read);
    if (nextMarker_ < markers_.size()) nextDue_ = std::min(nextDue_, markers_[nextMarker_]->read);
    if (quit_ && !quitGiven_) nextDue_ = std::min(nextDue_, quit_->read);
    if (nextHold_ < holds_.size()) nextDue_ = std::min(nextDue_, holds_[nextHold_]->read);
}

// The next input due at this read (key bytes, the quit) comes at its recorded time on this run's
// clock: both clocks start with the run. A watcher that fell behind in play goes on at once.
std::uint64_t Session::PaceDue(std::uint64_t nowUs) {
    if (stopped_ || readsSinceWait_ < kPlayReadsPerWait) return 0;
    std::uint64_t at = kNever;
    if (nextBytes_ < bytes_.size() && bytes_[nextBytes_]->read == reads_)
        at = bytes_[nextBytes_]->timeUs;
    if (quit_ && !quitGiven_ && quit_->read == reads_) at = std::min(at, quit_->timeUs);
    if (at == kNever || at <= nowUs) return 0;
    watch_.KeyWait(nowUs, at);
    return at;
}

void Session::Due() {
    if (!replaying_) {
        FlushBytes();
        nextDue_ = kNever;
        return;
    }
    if (stopped_) {
        nextDue_ = kNever;
        return;
    }
    if (nextMarker_ < markers_.size() && markers_[nextMarker_]->read <= reads_)
        Diverge("the recording has " + Describe(*markers_[nextMarker_]) +
                " before this read; this run has not");
    if (quit_ && !quitGiven_ && quit_->read <= reads_)
        Diverge("the recording's quit request was seen by quit check " +
                std::to_string(quit_->count) + " after the previous read; this run made " +
                std::to_string(checks_));
    if (exit_ && exit_->read == reads_)
        Diverge("the recording ended after " + Read(exit_->read) + " reads; this run reads on");
    while (nextBytes_ < bytes_.size() && bytes_[nextBytes_]->read == reads_) {
        for (std::uint8_t b : bytes_[nextBytes_]->bytes) host_->DeliverToGame(b);
        ++nextBytes_;
    }
    // Watched, the game stands still where the player's window held it, as long as it did.
    // Each hold is also told apart by the window's own rule: at a read in play (few reads since
    // the last wait) no ranked run is held.
    while (nextHold_ < holds_.size() && holds_[nextHold_]->read <= reads_) {
        const Event& hold = *holds_[nextHold_++];
        if (hold.read != reads_ || readsSinceWait_ < kPlayReadsPerWait)
            heldInPlay_.push_back(hold.read);
        if (pacedWatch_ && hold.read == reads_) host_->ShowHold(hold.wallUs);
    }
    NextDue();
}

void Session::Held(std::uint64_t wallUs) {
    if (replaying_) return;
    Event e;
    e.read = reads_;
    e.kind = EventKind::Hold;
    e.timeUs = EventTime();
    e.wallUs = wallUs;
    Add(e);
}

void Session::FileOpened(const std::string& name, int fd) {
    if (replaying_) return;
    bool* seen = name == kScoreFileName     ? &scoreSeen_
                 : name == kPictureFileName ? &pictureSeen_
                 : name == kFontFileName    ? &fontSeen_
                                            : nullptr;
    if (seen == nullptr || *seen) return;
    *seen = true;
    if (fd < 0) return;  // absent, as far as the game is concerned
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || bytes.size() > kMaxDataFileBytes) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    if (seen == &scoreSeen_) scoreKnown_ = header_.scoreFile = bytes.substr(0, kMaxScoreFileBytes);
    else (seen == &pictureSeen_ ? header_.picture : header_.font) = DigestHex(Sha256(bytes));
}

void Session::WriteHeader() {
    headerWritten_ = true;
    // A run that ended before the game looked at a file: look now.
    if (!pictureSeen_) header_.picture = FileDigest(GameFilePath(paths_, kPictureFileName, true));
    if (!fontSeen_) header_.font = FileDigest(GameFilePath(paths_, kFontFileName, true));
    if (!scoreSeen_) {
        scoreSeen_ = true;
        scoreKnown_ = header_.scoreFile = ReadWholeFile(ScorePath(), kMaxScoreFileBytes);
    }
    recording_.Add(HeaderText(header_));
}

void Session::WaitSeen(std::uint64_t nowUs) {
    if (waitSeen_ && readsSinceWait_ < kPlayReadsPerWait && nowUs >= lastWaitUs_)
        playUs_ += nowUs - lastWaitUs_;
    waitSeen_ = true;
    lastWaitUs_ = nowUs;
    readsSinceWait_ = 0;
}

std::uint64_t Session::TakePlayTime() {
    if (pointPending_) {
        pointPending_ = false;
        WaitSeen(pointUs_);
    }
    const std::uint64_t play = playUs_;
    playUs_ = 0;
    return play;
}

std::uint64_t Session::EventTime() {
    lastEventUs_ = std::max(lastEventUs_, host_->RunTimeUs());
    return lastEventUs_;
}

std::vector<Event> Session::GameMarks() const {
    std::vector<Event> marks(markersRecorded_.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i].kind = markersRecorded_[i].kind;
        marks[i].speed = markersRecorded_[i].speed;
        marks[i].place = markersRecorded_[i].place;
        marks[i].score = markersRecorded_[i].score;
    }
    return marks;
}

void Session::Add(const Event& event) {
    if (!headerWritten_) WriteHeader();
    if (event.kind != EventKind::Bytes) FlushBytes();
    if (event.kind == EventKind::GameOver || event.kind == EventKind::Entry)
        markersRecorded_.push_back({event.kind, static_cast<std::uint8_t>(event.speed),
                                    static_cast<std::uint8_t>(event.place),
                                    static_cast<std::uint16_t>(event.score)});
    recording_.Add(EventLine(event));
}

void Session::FlushBytes() {
    if (pending_.bytes.empty()) return;
    if (!headerWritten_) WriteHeader();
    recording_.Add(EventLine(pending_));
    pending_.bytes.clear();
}

bool Session::QuitCheck(bool asked) {
    ++checks_;
    if (!replaying_) {
        if (asked && !quitSeen_) {
            quitSeen_ = true;
            Event e;
            e.read = reads_;
            e.kind = EventKind::Quit;
            e.count = checks_;
            e.timeUs = EventTime();
            Add(e);
        }
        return asked;
    }
    if (asked || stopped_ || watch_.Stopped()) {
        stopped_ = true;  // the viewer closed the window, sent a signal or pressed Esc
        watch_.Stop();
        return true;
    }
    if (quitGiven_) return true;
    if (quit_ && quit_->read == reads_ && quit_->count == checks_) {
        quitGiven_ = true;
        NextDue();
        return true;
    }
    return false;
}

void Session::WatchForStop(std::uint8_t byte) {
    // Live keys do not reach the game: they steer the watching, and Esc stops it.
    if (byte == kEscMake) {
        stopped_ = true;
        watch_.Stop();
    } else if (pacedWatch_) {
        watch_.Key(byte);
    }
}

void Session::KeyByte(std::uint8_t byte) {
    if (replaying_) {
        WatchForStop(byte);
        return;
    }
    host_->DeliverToGame(byte);
    if (!pending_.bytes.empty() && pending_.read != reads_) FlushBytes();
    if (pending_.bytes.empty()) pending_.timeUs = EventTime();
    pending_.read = reads_;
    pending_.bytes.push_back(byte);
    nextDue_ = reads_;  // written out when this read happens
}

void Session::CheckMarker(const Event& seen) {
    if (stopped_) return;
    if (nextMarker_ >= markers_.size())
        Diverge("this run has " + Describe(seen) + "; the recording has none");
    const Event& want = *markers_[nextMarker_];
    // Times are the recording machine's: only what the game did must agree.
    const bool same = want.kind == seen.kind && want.read == seen.read &&
                      want.speed == seen.speed && want.place == seen.place &&
                      want.score == seen.score && want.name == seen.name;
    if (!same) {
        Diverge("this run has " + Describe(seen) + " after " + Read(seen.read) +
                " reads; the recording has " + Describe(want) + " after " + Read(want.read));
    }
    ++nextMarker_;
    NextDue();
    if (replay_.outcome.keptGame != 0 && nextMarker_ == markers_.size()) {
        keptReached_ = true;  // a kept game's replay ends with its entry
        host_->EndRun(0);
    }
}

void Session::ScoreFileAccess() {
    if (!replaying_) return;
    // What another copy left in the file when the recorded game looked: the same here.
    while (nextScores_ < scores_.size() && scores_[nextScores_]->read <= reads_) {
        if (const int e = WriteScoreFile(ScorePath(), scores_[nextScores_]->scores); e != 0)
            Report("--replay: cannot write the recorded score file: " + WriteErrorText(e));
        ++nextScores_;
    }
}

void Session::NoteScores(std::string_view seen) {
    if (scoreKnown_ && *scoreKnown_ == seen) return;
    scoreKnown_ = std::string(seen);
    if (replaying_) return;
    Event e;
    e.read = reads_;
    e.kind = EventKind::Scores;
    e.scores = std::string(seen);
    e.timeUs = EventTime();
    Add(e);
}

void Session::ScoreFileRead(std::string_view bytes) {
    NoteScores(bytes);
    ++games_;
    Event e;
    e.read = reads_;
    e.kind = EventKind::GameOver;
    e.playUs = TakePlayTime();
    if (replaying_) {
        watch_.GameEnded();
        playedBack_.push_back(e.playUs);
        endedBack_.push_back(host_->RunTimeUs());
        CheckMarker(e);
        return;
    }
    e.timeUs = EventTime();
    e.playUs = std::min(e.playUs, e.timeUs);
    Add(e);
}

void Session::ScoreFileReplaced(bool updated, std::string_view before, std::string_view after) {
    // The editor got the file as it stood under the lock: another copy's save shows there.
    if (updated) NoteScores(before);
    scoreKnown_ = std::string(after);
    // What this copy's own edit changed, not what others did: its entry, whoever saved first.
    const std::optional<TableEntry> entry = updated ? NewEntry(before, after) : std::nullopt;
    if (!entry) return;
    Event e;
    e.read = reads_;
    e.kind = EventKind::Entry;
    e.speed = entry->speed;
    e.place = entry->place;
    e.score = entry->score;
    e.name = entry->name;
    if (replaying_) {
        CheckMarker(e);
        return;
    }
    e.timeUs = EventTime();
    Add(e);
    if (saveTopTenReplays_) KeepReplay(*entry, after);
    host_->EntrySaved(*entry, [this, after] { return GameReplay(after); });
}

// The outcome of a replay cut at this game's entry: the game it is, the table it left.
std::string Session::KeptOutcome(std::string_view table) {
    Outcome o;
    o.keptGame = games_;
    o.scoreFile = DigestHex(Sha256(table));
    o.screen = host_->ScreenDigest();
    o.games = games_;
    return OutcomeText(o, GameMarks());
}

// The run so far, cut at this game's entry, kept beside the score file at once.
void Session::KeepReplay(const TableEntry& entry, std::string_view table) {
    FlushBytes();
    const std::string outcome = KeptOutcome(table);
    if (keptTooLong_ || !recording_.Keepable()) {
        if (!keptTooLong_) {
            const std::string why = recording_.KeepLoss();
            Report(why == "longer than 1 MiB" ? "this session's replay is " + why +
                                                    ": its games' replays are no longer kept"
                                              : "this session's replay cannot be kept (" + why +
                                                    "): its games' replays are no longer kept");
        }
        keptTooLong_ = true;
        return;
    }
    KeepTopTenReplay(
        paths_.gameDir + "/replays", entry, Now("%Y%m%d-%H%M%S"),
        [&](int fd) {
            const int e = recording_.CopyTo(fd);
            return e != 0 ? e : WriteAll(fd, outcome);
        },
        [this] { return ReadWholeFile(ScorePath(), kMaxScoreFileBytes); });
}

std::string Session::GameReplay(std::string_view table) {
    FlushBytes();
    std::string text;
    if (recording_.CopyTo([&](std::string_view bytes) {
            text.append(bytes);
            return 0;
        }) != 0)
        return "";
    return text + KeptOutcome(table);
}

std::optional<std::string> Session::ScoreFileDigest() const {
    const std::optional<std::string> bytes = ReadWholeFile(ScorePath(), kMaxScoreFileBytes);
    if (!bytes) return std::nullopt;
    return DigestHex(Sha256(*bytes));
}

void Session::Diverge(const std::string& what) {
    diverged_ = true;
    Report("replay diverged at read " + Read(reads_) + ": " + what);
    host_->EndRun(kDivergedExit);
    std::abort();  // EndRun does not return
}

void Session::PastTheEnd() {
    deadlineUs_ = kNever;
    Diverge("the run goes on long past the recording's end (its last event at " +
            std::to_string(lastTimeUs_ / 1000) + " ms)");
}

void Session::EmulatedExit() {
    exitRead_ = kNever;
    host_->EndRun(124);
    std::abort();
}

void Session::Abandon() {
    abandoned_ = true;
    recording_.Abandon();
    DropStaging();
}

void Session::DropStaging() {
    std::error_code ec;
    if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, ec);
    tempDir_.clear();
}

int Session::Finish(int code) {
    if (host_ == nullptr || abandoned_) return code;  // nothing started
    if (replaying_) {
        const int result = FinishReplay(code);
        std::error_code ec;
        if (!tempDir_.empty())
            std::filesystem::remove_all(tempDir_, ec);  // exit runs no destructors
        tempDir_.clear();
        return result;
    }
    if (!headerWritten_) WriteHeader();
    FlushBytes();
    Event e;
    e.read = reads_;
    e.kind = EventKind::Exit;
    e.exitCode = code;
    e.count = points_;
    e.timeUs = EventTime();
    Add(e);
    Outcome o;
    o.exitCode = code;
    // As this copy last saw or left it: a later save of another copy is not this run's.
    if (scoreKnown_) o.scoreFile = DigestHex(Sha256(*scoreKnown_));
    o.screen = host_->ScreenDigest();
    o.games = games_;
    recording_.Finish(OutcomeText(o, GameMarks()));
    return code;
}

int Session::FinishReplay(int code) {
    if (diverged_) return kDivergedExit;
    const std::string at = Read(reads_) + " of " + Read(exit_ ? exit_->read : lastRead_);
    if (stopped_) {
        Report("replay stopped at read " + at);
        return 0;
    }
    auto differ = [&](const std::string& what) {
        Report("replay diverged at the end: " + what);
        return kDivergedExit;
    };
    if (code == 124 && (!exit_ || exit_->exitCode != 124)) {
        Report("replay stopped by --max-time at read " + at);
        return 124;
    }
    if (nextMarker_ < markers_.size())
        return differ("the recording has " + Describe(*markers_[nextMarker_]) + " still to come");
    // Bytes that came after the last read reached no read; only later ones are out of place.
    if (nextBytes_ < bytes_.size() && bytes_[nextBytes_]->read > reads_)
        return differ("the run ended after " + Read(reads_) +
                      " reads; the recording has key bytes for read " +
                      Read(bytes_[nextBytes_]->read));
    if (!exit_ && !keptReached_)
        return differ("the run ended (exit " + std::to_string(code) +
                      ") before the kept game's entry");
    if (exit_ && code != exit_->exitCode)
        return differ("exit code " + std::to_string(code) + "; the recording's was " +
                      std::to_string(exit_->exitCode));
    if (exit_ && reads_ != exit_->read)
        return differ("the run ended after " + Read(reads_) + " reads; the recording's after " +
                      Read(exit_->read));
    if (games_ != replay_.outcome.games)
        return differ(Games(games_) + "; the recording has " + Games(replay_.outcome.games));
    if (ScoreFileDigest() != replay_.outcome.scoreFile)
        return differ("the score file ends different");
    if (host_->ScreenDigest() != replay_.outcome.screen)
        return differ("the last screen is different");
    Report("replay matched (" + Read(reads_) + " reads, " + Games(games_) +
           (keptReached_ ? ", up to the kept game's entry)" : ")"));
    // Each game's time in play as this machine paced it, for a board to hold the recorded clock to.
    if (!playedBack_.empty()) {
        std::string play;
        for (const std::uint64_t us : playedBack_) play += " " + std::to_string(us);
        Report("replay paced: games in play" + play + " us");
        std::string ends;
        for (const std::uint64_t us : endedBack_) ends += " " + std::to_string(us);
        Report("replay paced: games end at" + ends + " us");
    }
    // Where the holds fell, for a board that takes no hold in play; one never reached is not
    // known to be outside play.
    if (!holds_.empty()) {
        std::string inPlay;
        for (const std::uint64_t read : heldInPlay_) inPlay += " " + Read(read);
        for (std::size_t i = nextHold_; i < holds_.size(); ++i)
            inPlay += " " + Read(holds_[i]->read);
        Report("replay holds: " + std::to_string(holds_.size()) +
               (inPlay.empty() ? ", none in play" : ", in play at reads" + inPlay));
    }
    return 0;
}

}  // namespace platform::replay
