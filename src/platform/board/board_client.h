// SPDX-License-Identifier: MIT
// platform/board/board_client.h: a ranked run's side of the board: its ticket, and the games sent in the background.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include "platform/board/board_api.h"
#include "platform/board/http_transfer.h"

namespace platform::board {

// A game's end, as the board is told of it.
struct GameEnd {
    std::string name;  // as typed, UTF-8
    int speed = 0;     // 1..10, as the game shows it
    bool aargh = false;
    std::string replay;  // the run up to this game's end
};

struct Timing {
    long ticketMs = 2000;  // the one wait the game makes on the network, at start-up
    long sendMs = 30000;
    std::chrono::milliseconds firstRetry{1000}, lastRetry{60000};
    std::chrono::milliseconds firstPoll{50}, lastPoll{2000};
    std::chrono::milliseconds verdictLimit{600000};  // pending this long: the player is told so
};

class BoardClient {
public:
    // What became of a game, one line for the player; called on the sender's thread.
    using Notice = std::function<void(const std::string& line)>;

    // base: a BoardBase() address. tokenFile: where player tokens are kept.
    BoardClient(std::string base, std::string tokenFile, Notice notice, Timing timing = {});
    ~BoardClient();
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    // On the caller's thread, at most timing.ticketMs. The ticket's seed, or nothing and why.
    std::optional<std::uint64_t> RequestTicket(std::string& why);
    bool Ranked() const { return ticket_.has_value(); }
    // Where tokens are kept, when it was not known at construction; before the first Send.
    void SetTokenFile(std::string path) {
        std::lock_guard lock(mutex_);
        tokenFile_ = std::move(path);
    }
    // Where the results go, when it was not known at construction; before the first Send.
    void SetNotice(Notice notice) {
        std::lock_guard lock(mutex_);
        notice_ = std::move(notice);
    }
    const std::string& Base() const { return base_; }

    // Queued for the sender; returns at once. Ignored when the run is not ranked.
    void Send(GameEnd game);
    // Ends the sender now: what is in flight is dropped, nothing waits on the network.
    void Stop();
    // Tests and measurements: true once every game sent so far has its answer (or limit passed).
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    // A cut the board queued, whose verdict is yet to come.
    struct Watch {
        std::string id;
        GameEnd game;
        std::chrono::milliseconds every{0}, waited{0};
        std::chrono::steady_clock::time_point next;
    };
    void Run();
    // The run's id once the board has the cut; nothing when it refused it (the player was told)
    // or the sender stopped.
    std::optional<std::string> Post(const GameEnd& game);
    // True once the verdict is told (or the limit passed).
    bool Poll(Watch& watch);
    // Sleeps up to d unless stopped; false when stopped.
    bool Pause(std::chrono::milliseconds d);
    void Tell(const std::string& line) {
        Notice notice;
        {
            std::lock_guard lock(mutex_);
            notice = notice_;
        }
        if (notice) notice(line);
    }

    std::string base_, tokenFile_;
    Notice notice_;
    Timing timing_;
    std::optional<Ticket> ticket_;
    std::map<std::string, std::string> secrets_;  // by name, the sender's own: this run's secrets
    HttpTransfer ticketHttp_, sendHttp_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<GameEnd> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread sender_;
};

}  // namespace platform::board
