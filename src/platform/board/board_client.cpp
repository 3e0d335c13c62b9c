// SPDX-License-Identifier: MIT
// platform/board/board_client.cpp: one sender thread: post the run, retry with back-off, poll for the verdict.
#include "platform/board/board_client.h"

#include <algorithm>

#include "platform/board/board_lines.h"
#include "platform/board/board_token.h"
#include "platform/host/posix_files.h"

namespace platform::board {
namespace {

constexpr std::size_t kMaxAnswerBytes = 64u << 10;
constexpr long kPollTimeoutMs = 10000;

// Status 0 is no answer at all; the others may pass with time. For these Post sends again and Poll
// keeps watching, while any other error status ends the matter for that game.
bool Retryable(const HttpResponse& r) {
    return r.status == 0 || r.status == 408 || r.status == 429 || r.status >= 500;
}

std::string WhyNot(const HttpResponse& r) {
    if (r.status == 0) return "server unreachable";
    return ErrorReason(r.status, r.body);
}

}  // namespace

BoardClient::BoardClient(std::string base, std::string tokenFile, Notice notice, Timing timing)
    : base_(std::move(base)),
      tokenFile_(std::move(tokenFile)),
      notice_(std::move(notice)),
      timing_(timing) {}

BoardClient::~BoardClient() { Stop(); }

// Success also starts the sender, so it may happen only once per client: assigning over a joinable
// std::thread ends the program.
std::optional<std::uint64_t> BoardClient::RequestTicket(std::string& why) {
    HttpRequest request;
    request.post = true;
    request.url = TicketsUrl(base_);
    request.body = "{}";
    request.timeoutMs = timing_.ticketMs;
    request.maxBytes = kMaxAnswerBytes;
    const HttpResponse r = ticketHttp_.Perform(request);
    if (r.status == 0) {
        const long ms = timing_.ticketMs;
        // Whole seconds read as seconds: 2000 gives "2 s", 1500 gives "1500 ms".
        const std::string limit =
            ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        why = r.timedOut ? "no answer within " + limit : "server unreachable (" + r.error + ")";
        return std::nullopt;
    }
    if (r.status != 200 && r.status != 201) {
        why = "no ticket: " + ErrorReason(r.status, r.body);
        return std::nullopt;
    }
    Ticket ticket;
    std::string error;
    if (!ParseTicket(r.body, ticket, error)) {
        why = "no ticket: " + error;
        return std::nullopt;
    }
    // Set before the thread starts, because Post reads ticket_ without the lock.
    ticket_ = ticket;
    sender_ = std::thread([this] { Run(); });
    return ticket.seed;
}

void BoardClient::Send(GameEnd game) {
    if (!ticket_) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(game));
    }
    wake_.notify_one();
}

// The flag is set under the mutex so that no waiter misses it between its check and its sleep. The
// transfer is ended and the waiters woken before the join, which could otherwise last a whole
// request or retry wait. A notice must not call this, since it runs on the thread being joined.
void BoardClient::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    sendHttp_.Stop();
    wake_.notify_all();
    idle_.notify_all();
    if (sender_.joinable()) sender_.join();
}

bool BoardClient::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // A stop also ends the wait with true, although queued games were dropped.
    return idle_.wait_for(lock, limit, [&] { return stopping_ || (queue_.empty() && !busy_); });
}

bool BoardClient::Pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    // Send wakes this wait too, but the condition looks only at stopping_, so a new game does not
    // shorten a retry delay.
    return !wake_.wait_for(lock, d, [&] { return stopping_; });
}

void BoardClient::Run() {
    // Each cut goes out as its game ends, in order, whatever the verdicts before it: the board
    // holds a cut's arrival to its run's clock. The verdicts are asked for in between, in order.
    std::deque<Watch> watching;
    for (;;) {
        GameEnd game;
        bool post = false;
        {
            std::unique_lock lock(mutex_);
            // A game still waiting for its verdict counts as work, so WaitIdle holds until
            // watching is empty as well.
            if (queue_.empty() && watching.empty()) {
                busy_ = false;
                idle_.notify_all();
            }
            const auto wanted = [&] { return stopping_ || !queue_.empty(); };
            if (watching.empty()) wake_.wait(lock, wanted);
            else wake_.wait_until(lock, watching.front().next, wanted);
            if (stopping_) return;
            // A new game goes ahead of a poll that is due. Taking it and setting busy_ share one
            // lock, so WaitIdle cannot see an empty queue and an idle sender while a game is in
            // hand.
            if (!queue_.empty()) {
                game = std::move(queue_.front());
                queue_.pop_front();
                post = true;
            }
            busy_ = true;
        }
        if (post) {
            if (std::optional<std::string> id = Post(game)) {
                Watch w;
                w.id = std::move(*id);
                w.game = std::move(game);
                w.every = timing_.firstPoll;
                w.next = std::chrono::steady_clock::now() + w.every;
                watching.push_back(std::move(w));
            }
        } else if (!watching.empty() && std::chrono::steady_clock::now() >= watching.front().next) {
            // Only the front is polled; those behind it wait until its verdict is told or given
            // up.
            if (Poll(watching.front())) watching.pop_front();
        }
    }
}

std::optional<std::string> BoardClient::Post(const GameEnd& game) {
    std::string tokenFile;
    {
        // Copied so that the lock is not held during the file and network work below.
        std::lock_guard lock(mutex_);
        tokenFile = tokenFile_;
    }
    RunPost post;
    post.ticket = *ticket_;
    post.name = game.name;
    post.replay = game.replay;
    // The secret that holds the name, made here for a new name and kept before it is first sent,
    // so an answer lost on the way loses nothing.
    std::string& secret = secrets_[game.name];
    // A secret already used in this run comes before the file, so later games under the name keep
    // it even if it could not be written.
    if (secret.empty() && !tokenFile.empty()) secret = ReadToken(tokenFile, base_, game.name);
    if (secret.empty()) {
        secret = NewToken();
        if (secret.empty()) {
            Tell(NotSentLine("no random numbers for the player's secret"));
            return std::nullopt;
        }
        if (!tokenFile.empty()) {
            // A failed write is told to the player, but the game is still sent.
            if (const int e = KeepToken(tokenFile, base_, game.name, secret))
                Tell("Board: the player token could not be kept in " + tokenFile + ": " +
                     PosixErrorText(e));
        }
    }
    post.token = secret;
    std::chrono::milliseconds retry = timing_.firstRetry;
    bool told = false;
    for (;;) {
        HttpRequest request;
        request.post = true;
        request.url = RunsUrl(base_);
        request.body = RunBody(post);
        request.timeoutMs = timing_.sendMs;
        request.maxBytes = kMaxAnswerBytes;
        const HttpResponse r = sendHttp_.Perform(request);
        // Tested before the status, so a stop is not reported as an unreachable server.
        if (r.stopped) return std::nullopt;
        if (r.status >= 200 && r.status < 300) {
            std::string id, error;
            if (ParseSubmitted(r.body, id, error)) return id;
            Tell(NotSentLine(error));
            return std::nullopt;
        }
        if (!Retryable(r)) {
            Tell(RejectedLine(ErrorReason(r.status, r.body)));
            return std::nullopt;
        }
        // Told once per game, however many tries follow.
        if (!told) Tell(NotSentLine(WhyNot(r)));
        told = true;
        // A positive Retry-After replaces the back-off for this wait, up to 600 s: 3600 waits 600.
        const auto wait = r.retryAfterS > 0
                              ? std::chrono::milliseconds(std::min<long>(r.retryAfterS, 600) * 1000)
                              : retry;
        if (!Pause(wait)) return std::nullopt;
        // By default 1, 2, 4, 8, 16, 32, then 60 s, with no limit on tries. Later games stay
        // queued meanwhile.
        retry = std::min(retry * 2, timing_.lastRetry);
    }
}

bool BoardClient::Poll(Watch& w) {
    // Adds up the planned delays, not the time spent in requests or behind another watch.
    w.waited += w.every;
    HttpRequest request;
    request.url = RunUrl(base_, w.id);
    request.timeoutMs = kPollTimeoutMs;
    request.maxBytes = kMaxAnswerBytes;
    const HttpResponse r = sendHttp_.Perform(request);
    if (r.stopped) return true;
    // In whole milliseconds the defaults run 50, 75, 112, 168 and on up to 2000.
    w.every = std::min(w.every * 3 / 2, timing_.lastPoll);
    w.next = std::chrono::steady_clock::now() + w.every;
    if (r.status == 200) {
        RunStatus status;
        std::string error;
        if (!ParseStatus(r.body, status, error)) {
            Tell("Board: " + error);
            return true;
        }
        if (status.state == RunState::Rejected) {
            Tell(RejectedLine(status.reason));
            return true;
        }
        if (status.state == RunState::Accepted) {
            Tell(PlaceLine(status.place, w.game.speed, w.game.aargh));
            return true;
        }
    } else if (!Retryable(r)) {
        Tell("Board: " + ErrorReason(r.status, r.body));
        return true;
    }
    // Reached while the run is pending or the server keeps failing in a way that may pass.
    if (w.waited >= timing_.verdictLimit) {
        Tell("Board: sent, no verdict from the server yet");
        return true;
    }
    return false;
}

}  // namespace platform::board
