// SPDX-License-Identifier: MIT
// server/core/judge.cpp: decides a queued run: the file's own claims first, then the game itself,
// re-played headless in a sandboxed child.
#include "server/core/judge.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "game/startup.h"
#include "platform/config/options.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/score_table.h"
#include "platform/replay/session.h"
#include "platform/replay/sha256.h"
#include "server/core/recovery.h"

namespace server {
namespace {

namespace rp = platform::replay;

// Tests a submitted replay cheapest first: its own text against the ticket, the config and any
// earlier cut, and only then a run of the game on it in a child process. Judge returns at the
// first failure, with a reason made of a category word, a colon and the details. For the child it
// fills a temporary folder, then reads the exit code and the stderr lines that LastLineWith and
// PacedPlay pick out. The verdict is accepted only after the hold and pace checks that follow a
// matching re-play. No state is kept between calls.
Verdict Reject(const std::string& reason) {
    Verdict v;
    // Only the reason is filled in; verifySeconds stays 0, since these refusals come before a
    // child has run.
    v.decision.reason = reason;
    return v;
}

// The entry a replay ranks: a kept cut's last event (the reader checked it is its game's entry),
// else the first game's, as for a whole run's replay.
const rp::Event* RankedEntry(const rp::ReplayFile& replay) {
    // back() needs at least one event, which rests on the reader's check of a kept cut.
    if (replay.outcome.keptGame != 0) return &replay.events.back();
    bool inFirstGame = false;
    for (const rp::Event& e : replay.events) {
        if (e.kind == rp::EventKind::GameOver) {
            // A second GameOver before an Entry means the first game earned none. GameOver, Entry
            // gives that entry; GameOver, GameOver, Entry gives null, because the entry belongs to
            // the second game.
            if (inFirstGame) return nullptr;
            inFirstGame = true;
        } else if (e.kind == rp::EventKind::Entry && inFirstGame) {
            return &e;
        }
    }
    return nullptr;
}

// A later cut is the same run played on: the earlier cut's header and events, then more.
std::string CutMismatch(const rp::ReplayFile& later, const std::string& earlierText) {
    rp::ReplayFile earlier;
    std::string error;
    if (!rp::ParseReplay(earlierText, earlier, error))
        return "cut: the earlier cut under this ticket does not read";
    if (!(later.header == earlier.header))
        return "cut: its header is not the earlier cut's under this ticket";
    // The size test must come first: std::equal reads as many events from the later cut as the
    // earlier one has. Equal sizes fail too, so sending the same cut again is not going on from
    // it.
    if (later.events.size() <= earlier.events.size() ||
        !std::equal(earlier.events.begin(), earlier.events.end(), later.events.begin()))
        return "cut: it does not go on from the earlier cut under this ticket";
    return "";
}

// The picture and the font a run was recorded with, from the server's own copies, put beside its
// replay, where the re-play reads them as the game did: any picture (only its presence changes
// the run), the font of the very digest.
void StageDataFiles(const rp::Header& h, const std::vector<std::string>& files,
                    const std::string& folder) {
    // With `exact` false, the first readable file of the right name is kept as a fallback, while a
    // later one with the very digest still wins. With `exact` true, only the digest counts.
    const auto stage = [&](const std::optional<std::string>& digest, const char* name, bool exact) {
        if (!digest) return;
        std::string chosen;
        for (const std::string& f : files) {
            if (std::filesystem::path(f).filename() != name) continue;
            // The shift makes a 4 MiB limit; a candidate that gives no text is passed over and the
            // next one tried.
            const std::optional<std::string> text = rp::ReadWholeFile(f, std::size_t{1} << 22);
            if (!text) continue;
            if (rp::DigestHex(rp::Sha256(*text)) == *digest) {
                chosen = f;
                break;
            }
            if (!exact && chosen.empty()) chosen = f;
        }
        // The error_code keeps a failed copy from throwing out of Judge; the file is then simply
        // absent for the re-play.
        std::error_code ec;
        if (!chosen.empty())
            std::filesystem::copy_file(chosen, folder + "/" + name, ec);  // else refused, said why
    };
    stage(h.picture, game::kPictureFileName, false);
    stage(h.font, game::kFontFileName, true);
}

// The last matching line wins, and a final line without a newline counts as well. For a non-empty
// `what`, an empty result can only mean that no line matched, which Judge relies on.
std::string LastLineWith(const std::string& text, const std::string& what) {
    std::string found;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.find(what) != std::string::npos) found = line;
        at = end + 1;
    }
    return found;
}

// Owns one verification's folder: it is removed with all its contents on each way out of Judge,
// exceptions included.
class TempFolder {
public:
    explicit TempFolder(const std::string& root) {
        // The pattern carries this process's id, by which RecoverAfterCrash recognises folders
        // whose server has ended.
        std::string t = root + "/" + VerifyFolderPattern(getpid());
        // mkdtemp writes the final name into `t` itself, so path_ is set only afterwards. If it
        // fails, the constructor throws and there is no folder to remove.
        if (mkdtemp(t.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + root);
        path_ = t;
    }
    ~TempFolder() {
        // A destructor may run while an exception unwinds, so removal errors go into `ec` and are
        // dropped.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Rounds to the nearest tenth by adding half of one: 1250000 us becomes 13 tenths, "1.3 s". Meant
// for times that are not negative.
std::string Seconds(std::int64_t us) {
    const std::int64_t tenths = (us + 50000) / 100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// The times the re-play reports for its games: "replay paced: games in play 4290614 9000 us",
// or after another `mark`.
std::vector<std::int64_t> PacedPlay(const std::string& paced,
                                    const std::string& mark = "replay paced: games in play ") {
    std::vector<std::int64_t> out;
    const std::size_t at = paced.find(mark);
    if (at == std::string::npos) return out;
    // Numbers are read straight after the mark, one space apart, until something else comes:
    // "4290614 9000 us" gives 4290614 and 9000, and the "u" ends it. A mark with no digit after it
    // gives an empty list, the same as no mark.
    std::size_t i = at + mark.size();
    while (i < paced.size() && paced[i] >= '0' && paced[i] <= '9') {
        std::int64_t v = 0;
        // The bound is tested before each multiplication, so `v` stays far below the 64-bit limit.
        // The digits left of an overlong number start a further entry.
        while (i < paced.size() && paced[i] >= '0' && paced[i] <= '9' &&
               v < (std::int64_t{1} << 50))
            v = v * 10 + (paced[i++] - '0');
        out.push_back(v);
        if (i < paced.size() && paced[i] == ' ') ++i;
    }
    return out;
}

}  // namespace

int ClaimedGame(std::string_view replay) {
    // The last outcome section counts, should the text hold the heading more than once. The 9
    // below is the length of this search string with both its newlines.
    const std::size_t outcome = replay.rfind("\noutcome\n");
    if (outcome == std::string_view::npos) return 1;
    const std::string_view mark = "kept-game ";
    std::string_view line = replay.substr(outcome + 9);
    line = line.substr(0, line.find('\n'));
    if (!line.starts_with(mark)) return 1;
    int n = 0;
    const std::string_view digits = line.substr(mark.size());
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The rest of the line must be one whole number from 1 up: "kept-game 3" gives 3, while
    // "kept-game 3x", "kept-game 0" and a number too large for int all give 1.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || n < 1) return 1;
    return n;
}

Verdict Judge(const Job& job, const JudgeConfig& config, std::int64_t nowMs) {
    (void)nowMs;
    rp::ReplayFile replay;
    std::string error;
    if (!rp::ParseReplay(job.replay, replay, error))
        return Reject("replay: the replay does not read: " + error);
    const rp::Header& h = replay.header;
    // The re-play uses this server's own game binary, so only a run of the same version is taken
    // further.
    if (h.program != config.version)
        return Reject("version: recorded by version " + h.program + "; this server plays " +
                      config.version);
    if (h.seed != job.ticket.seed) return Reject("seed: the run's seed is not the ticket's");
    std::string mode = "plain";
    if (h.word) {
        if (game::IsAarghWord(*h.word)) mode = "aargh";
        else return Reject("mode: a ranked run is played plain or with the word aargh!");
    }
    if (h.cdrom != rp::CdromAtStart::None)
        return Reject("cdrom: a ranked run is played without a disc");
    // A headless run's clock is virtual: whatever it says, nobody played it at that pace.
    if (!h.recordedOn.starts_with("window "))
        return Reject("clock: a ranked run is recorded in a window, this one " +
                      h.recordedOn.substr(0, h.recordedOn.find(' ')));
    const std::uint64_t memory =
        config.freeMemory != 0 ? config.freeMemory : platform::Options{}.freeMemory;
    if (h.freeMemory != memory)
        return Reject("memory: a ranked run has the default free memory, " +
                      std::to_string(memory) + " bytes");
    // A whole run counts as game 1, the same answer ClaimedGame gives for it, so the two can be
    // compared with job.game alike.
    const int ranked = replay.outcome.keptGame != 0 ? static_cast<int>(replay.outcome.keptGame) : 1;
    if (ranked != job.game)
        return Reject("cut: the replay ends at game " + std::to_string(ranked) + ", sent as game " +
                      std::to_string(job.game));
    const rp::Event* entry = RankedEntry(replay);
    if (entry == nullptr)
        return Reject("no-place: the run's first game earned no place in its own top ten");
    // The clock checks below read timeUs, wallUs and playUs, so older formats have to be turned
    // away before them.
    if (replay.version < 2)
        return Reject("clock: a ranked run's replay carries its times (format 2)");
    if (job.previous) {
        const std::string mismatch = CutMismatch(replay, *job.previous);
        if (!mismatch.empty()) return Reject(mismatch);
    }
    std::int64_t heldUs = 0;
    bool anyHold = false;
    for (const rp::Event& e : replay.events)
        if (e.kind == rp::EventKind::Hold) {
            heldUs += static_cast<std::int64_t>(e.wallUs);
            anyHold = true;
        }
    // The entry found above lies in `events`, so back() has an element. Hold time is added because
    // the run's clock stands still during a hold: 120 s on the clock and 10 s held make a run of
    // 130 s.
    const std::int64_t runUs = static_cast<std::int64_t>(replay.events.back().timeUs) + heldUs;
    const std::string held = heldUs > 0 ? " with its holds" : "";
    const std::int64_t windowMs = job.submittedMs - job.ticket.issuedMs;
    // With the default slack of 1 s, a run of 130 s sent 128.5 s after its ticket is refused, as
    // 130000 ms is more than 129500.
    if (runUs / 1000 > windowMs + config.clockSlackMs)
        return Reject("clock: the run's clock says " + Seconds(runUs) + held + ", more than the " +
                      Seconds(windowMs * 1000) + " from its ticket to its sending");
    // The opposite bound: by default 5 s to start and 30 s to arrive make 35 s, so a run of 130 s
    // may be sent up to 165 s after its ticket.
    if (windowMs - runUs / 1000 > config.startMs + config.lateMs)
        return Reject("clock: sent " + Seconds(windowMs * 1000) +
                      " after its ticket, but the run is " + Seconds(runUs) + " long" + held +
                      ": more than " + Seconds((config.startMs + config.lateMs) * 1000) + " later");

    // Made only once the cheap checks have passed, and kept until Judge returns, so it outlives
    // the child that works in it.
    TempFolder folder(config.workRoot);
    {
        std::ofstream out(folder.Path() + "/run.replay", std::ios::binary);
        out << job.replay;
        if (!out) throw std::runtime_error("cannot write the replay into " + folder.Path());
    }
    StageDataFiles(h, config.dataFiles, folder.Path());
    const SandboxResult r = RunSandboxed(config.game, {"--headless", "--replay=run.replay"},
                                         folder.Path(), config.readable, config.limits);
    Verdict v;
    // Set before the returns below, so refused runs report their CPU time too.
    v.verifySeconds = r.cpuSeconds;
    // These signals are sorted out before the general signal test, which would call them crashes;
    // SIGXCPU is what the system sends at a CPU time limit. The comma sets the reason first and
    // then returns `v`.
    if (r.wallTimeOut || r.signal == SIGXCPU || r.signal == SIGKILL)
        return v.decision.reason = "limit: the re-play ran past its limit", v;
    if (r.signal != 0)
        return v.decision.reason =
                   "crashed: the re-play ended by signal " + std::to_string(r.signal),
               v;
    // Tested ahead of the general exit code check, which would otherwise report a divergence as a
    // refusal.
    if (r.exitCode == rp::kDivergedExit) {
        const std::string line = LastLineWith(r.stderrText, "diverged");
        return v.decision.reason =
                   "diverged: " + (line.empty() ? std::string("the re-play did not match") : line),
               v;
    }
    // Exit code 0 alone is not enough: the child must also have said that the replay matched.
    // Otherwise its first stderr line becomes the reason, or the exit code if that line is empty.
    if (r.exitCode != 0 || LastLineWith(r.stderrText, "replay matched").empty()) {
        std::string line = r.stderrText.substr(0, r.stderrText.find('\n'));
        return v.decision.reason =
                   "refused: " + (line.empty() ? "exit " + std::to_string(r.exitCode) : line),
               v;
    }
    // A window holds a ranked run only where the game just reads keys, never in play: the
    // re-play tells where each hold fell by the window's own rule.
    if (anyHold) {
        const std::string holdsMark = "replay holds: ";
        const std::string line = LastLineWith(r.stderrText, holdsMark);
        if (line.empty())
            return v.decision.reason = "refused: the re-play did not report where its holds fell",
                   v;
        const std::vector<std::int64_t> inPlay = PacedPlay(line, " in play at reads ");
        // Both signs must agree: no read listed as in play, and the words that say so. A line with
        // neither is refused as well.
        if (!inPlay.empty() || line.find(", none in play") == std::string::npos) {
            std::string when;
            for (const rp::Event& e : replay.events)
                if (e.kind == rp::EventKind::Hold && !inPlay.empty() &&
                    static_cast<std::int64_t>(e.read) == inPlay.front()) {
                    when = ", " + Seconds(static_cast<std::int64_t>(e.timeUs)) + " into the run";
                    break;
                }
            return v.decision.reason = "held: the game was held during play" + when +
                                       ": a ranked game goes on until it ends, only the start "
                                       "screen, the name and the prompts may wait",
                   v;
        }
    }
    // Every game's time in play on the recorded clock against what the game's own pace makes it.
    const std::vector<std::int64_t> paced =
        PacedPlay(LastLineWith(r.stderrText, "replay paced: games in play "));
    std::size_t game = 0;
    for (const rp::Event& e : replay.events) {
        if (e.kind != rp::EventKind::GameOver) continue;
        if (game >= paced.size())
            return v.decision.reason = "refused: the re-play did not report its games' pace", v;
        // The report lists games in the order of their GameOver events. Counting up here also
        // makes `game` the number from 1 that the message shows.
        const std::int64_t want = paced[game++];
        const auto recorded = static_cast<std::int64_t>(e.playUs);
        // By default a game of 60 s may be off by 1.8 s and 0.1 s more, so 61.8 s passes and 62 s
        // does not. The slack keeps very short games from having almost no margin.
        const double allowed = static_cast<double>(want) * config.paceTolerance +
                               static_cast<double>(config.paceSlackUs);
        if (static_cast<double>(recorded > want ? recorded - want : want - recorded) > allowed)
            return v.decision.reason =
                       "clock: game " + std::to_string(game) + " was " + Seconds(recorded) +
                       " in play on the run's clock; the game's pace makes it " + Seconds(want),
                   v;
    }
    // The waits outside play: the run's clock at each game's end is at least what the game's own
    // pace makes it (a window's waits and reads come back late, never early).
    const std::string endsMark = "replay paced: games end at ";
    const std::vector<std::int64_t> ends =
        PacedPlay(LastLineWith(r.stderrText, endsMark), endsMark);
    // The ends are a separate list, again one per GameOver, so the count starts over.
    game = 0;
    for (const rp::Event& e : replay.events) {
        if (e.kind != rp::EventKind::GameOver) continue;
        if (game >= ends.size())
            return v.decision.reason = "refused: the re-play did not report its games' ends", v;
        const std::int64_t want = ends[game++];
        const auto recorded = static_cast<std::int64_t>(e.timeUs);
        const double allowed = static_cast<double>(want) * config.paceTolerance +
                               static_cast<double>(config.paceSlackUs);
        // Only an early end counts; a late one makes the difference negative and passes. For an
        // end due at 200 s the margin is 6.1 s, so anything before 193.9 s is refused.
        if (static_cast<double>(want - recorded) > allowed)
            return v.decision.reason =
                       "clock: game " + std::to_string(game) + " ended at " + Seconds(recorded) +
                       " on the run's clock; the game's own pace takes " + Seconds(want) + " to it",
                   v;
    }
    const auto rankedAt = static_cast<std::size_t>(ranked);
    // The play time is the re-play's figure, not the recorded one, turned from microseconds into
    // milliseconds. Game 1 is at index 0, and a ranked game without a figure gets 0.
    v.decision.playMs = rankedAt <= paced.size() ? paced[rankedAt - 1] / 1000 : 0;
    v.decision.accepted = true;
    v.decision.mode = mode;
    v.decision.speed = entry->speed;
    v.decision.score = entry->score;
    return v;
}

}  // namespace server
