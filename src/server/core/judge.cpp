// SPDX-License-Identifier: MIT
// server/core/judge.cpp: decides a queued run: the file's own claims first, then the game itself,
// re-played headless in a sandboxed child.
#include "server/core/judge.h"

#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "game/startup.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/session.h"

namespace server {
namespace {

namespace rp = platform::replay;

Verdict Reject(const std::string& reason) {
    Verdict v;
    v.decision.reason = reason;
    return v;
}

// The first game's entry: a game's score is known only from the place it earned in its own table.
const rp::Event* FirstGameEntry(const std::vector<rp::Event>& events) {
    bool inFirstGame = false;
    for (const rp::Event& e : events) {
        if (e.kind == rp::EventKind::GameOver) {
            if (inFirstGame) return nullptr;
            inFirstGame = true;
        } else if (e.kind == rp::EventKind::Entry && inFirstGame) {
            return &e;
        }
    }
    return nullptr;
}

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

class TempFolder {
public:
    explicit TempFolder(const std::string& root) {
        std::string t = root + "/fizzlark-verify-XXXXXX";
        if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + root);
        path_ = t;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

Verdict Judge(const Job& job, const JudgeConfig& config, std::int64_t nowMs) {
    (void)nowMs;
    rp::ReplayFile replay;
    std::string error;
    if (!rp::ParseReplay(job.replay, replay, error)) return Reject("replay: the replay does not read: " + error);
    const rp::Header& h = replay.header;
    if (h.program != config.version)
        return Reject("version: recorded by version " + h.program + "; this server plays " + config.version);
    if (h.seed != job.ticket.seed) return Reject("seed: the run's seed is not the ticket's");
    std::string mode = "plain";
    if (h.word) {
        if (game::IsAarghWord(*h.word)) mode = "aargh";
        else return Reject("mode: a ranked run is played plain or with the word aargh!");
    }
    if (h.cdrom != rp::CdromAtStart::None) return Reject("cdrom: a ranked run is played without a disc");
    const rp::Event* entry = FirstGameEntry(replay.events);
    if (entry == nullptr) return Reject("no-place: the run's first game earned no place in its own top ten");

    TempFolder folder(config.workRoot);
    {
        std::ofstream out(folder.Path() + "/run.replay", std::ios::binary);
        out << job.replay;
        if (!out) throw std::runtime_error("cannot write the replay into " + folder.Path());
    }
    const SandboxResult r = RunSandboxed(config.game, {"--headless", "--replay=run.replay"}, folder.Path(),
                                         config.readable, config.limits);
    Verdict v;
    v.verifySeconds = r.cpuSeconds;
    if (r.wallTimeOut || r.signal == SIGXCPU || r.signal == SIGKILL)
        return v.decision.reason = "limit: the re-play ran past its limit", v;
    if (r.signal != 0) return v.decision.reason = "crashed: the re-play ended by signal " + std::to_string(r.signal), v;
    if (r.exitCode == rp::kDivergedExit) {
        const std::string line = LastLineWith(r.stderrText, "diverged");
        return v.decision.reason = "diverged: " + (line.empty() ? std::string("the re-play did not match") : line), v;
    }
    if (r.exitCode != 0 || LastLineWith(r.stderrText, "replay matched").empty()) {
        std::string line = r.stderrText.substr(0, r.stderrText.find('\n'));
        return v.decision.reason = "refused: " + (line.empty() ? "exit " + std::to_string(r.exitCode) : line), v;
    }
    v.decision.accepted = true;
    v.decision.mode = mode;
    v.decision.speed = entry->speed;
    v.decision.score = entry->score;
    return v;
}

}  // namespace server
