// SPDX-License-Identifier: MIT
// platform/board/ranked_play.h: a ranked run as the window machine sees it: a ticket at start, a send at each game's end.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/board/board_client.h"
#include "platform/config/options.h"
#include "platform/replay/score_table.h"

namespace platform::board {

class RankedPlay {
public:
    // Nothing when the options name no board. With one, asks for a ticket (the one wait on the
    // network, at most 2 s) and puts its seed into options; without a ticket one line on stderr
    // says why and the run plays unranked (nothing again).
    static std::unique_ptr<RankedPlay> Start(Options& options, Timing timing = {});

    RankedPlay(std::unique_ptr<BoardClient> client, bool aargh)
        : client_(std::move(client)), aargh_(aargh) {}

    // Where the player tokens are kept, and who shows what became of each game; before the
    // first game ends. The notice is called on the sender's thread.
    void SetGameDirectory(const std::string& directory);
    void SetNotice(BoardClient::Notice notice) { client_->SetNotice(std::move(notice)); }
    // A game's entry was saved: its name, speed and the run so far go to the board in the background.
    void EntrySaved(const replay::TableEntry& entry,
                    const std::function<std::string()>& replaySoFar);
    // At the way out: nothing waits on the network.
    void Stop() { client_->Stop(); }
    BoardClient& Client() { return *client_; }

private:
    std::unique_ptr<BoardClient> client_;
    bool aargh_ = false;
};

}  // namespace platform::board
