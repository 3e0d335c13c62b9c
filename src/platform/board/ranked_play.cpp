// SPDX-License-Identifier: MIT
// platform/board/ranked_play.cpp: from the machine's events to the board client's requests.
#include "platform/board/ranked_play.h"

#include "platform/base/report.h"
#include "platform/board/board_token.h"
#include "platform/fonts/cp437.h"

namespace platform::board {
namespace {

// The game's own test of its word (the first 13 characters, any case).
bool IsAarghWord(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    // Only the first word counts, and it must match whole: "aargh!" passes, "aargh!!" does not.
    std::string w = words.front().substr(0, 13);
    for (char& c : w)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w == "AARGH!";
}

}  // namespace

std::unique_ptr<RankedPlay> RankedPlay::Start(Options& options, Timing timing) {
    if (options.server.empty()) return nullptr;
    const std::optional<std::string> base = BoardBase(options.server);
    if (!base) {
        Report("board " + options.server +
               ": not an http:// or https:// address; playing unranked");
        return nullptr;
    }
    // The token file and the notice are still unknown here; SetGameDirectory and SetNotice supply
    // them before the first game ends.
    auto client = std::make_unique<BoardClient>(*base, std::string(), nullptr, timing);
    std::string why;
    const std::optional<std::uint64_t> seed = client->RequestTicket(why);
    if (!seed) {
        Report("board " + *base + ": " + why + "; playing unranked");
        return nullptr;
    }
    // Written only once a ticket is there, so a run that falls back to unranked keeps the seed it
    // had.
    options.seed = *seed;
    Report("board " + *base + ": a ranked run; each game's end is sent there");
    return std::make_unique<RankedPlay>(std::move(client), IsAarghWord(options.words));
}

void RankedPlay::SetGameDirectory(const std::string& directory) {
    client_->SetTokenFile(directory + "/" + kTokenFileName);
}

void RankedPlay::EntrySaved(const replay::TableEntry& entry,
                            const std::function<std::string()>& replaySoFar) {
    // A score of zero or less is dropped silently, before the replay is even asked for.
    if (entry.score <= 0) return;
    GameEnd game;
    // The entry's name is in code page 437, while GameEnd carries UTF-8.
    game.name = Cp437ToUtf8(entry.name);
    game.speed = entry.speed;
    game.aargh = aargh_;
    // Taken now, on the caller's thread, because Send only queues the game and the replay must end
    // with this game.
    game.replay = replaySoFar();
    // An empty replay means it could not be read, so the game is reported and not queued.
    if (game.replay.empty()) {
        Report("Board: not sent: the run's replay could not be read back");
        return;
    }
    client_->Send(std::move(game));
}

}  // namespace platform::board
