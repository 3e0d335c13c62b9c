// SPDX-License-Identifier: MIT
// platform/board/board_api.h: the board server's requests and answers as JSON, and what they mean.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform::board {

// The board's address without a trailing slash, so paths join on; nothing for an address that
// is not http:// or https://.
std::optional<std::string> BoardBase(const std::string& url);
std::string TicketsUrl(const std::string& base);
std::string RunsUrl(const std::string& base);
std::string RunUrl(const std::string& base, const std::string& id);

struct Ticket {
    std::string id;  // as the server wrote it: a JSON string or number, kept as text
    std::uint64_t seed = 0;
};

// {"ticket": ID, "seed": N, "issued": TIME}; false with a reason for anything else.
bool ParseTicket(const std::string& body, Ticket& ticket, std::string& error);

struct RunPost {
    Ticket ticket;
    std::string name;   // UTF-8
    std::string token;  // the player's secret for this name
    std::string replay;
};
std::string RunBody(const RunPost& run);

// 202 {"id": ID, "status": "pending"}, or 200 with its status when the same cut was sent before:
// the run's id.
bool ParseSubmitted(const std::string& body, std::string& id, std::string& error);

enum class RunState : std::uint8_t { Pending, Accepted, Rejected };
struct RunStatus {
    RunState state = RunState::Pending;
    int place = 0;       // 0: accepted but not on the board
    std::string reason;  // rejected: the server's words
};
bool ParseStatus(const std::string& body, RunStatus& status, std::string& error);

// The reason a 4xx or 5xx answer gives ({"error": ...} or {"reason": ...}), else the status.
std::string ErrorReason(long status, const std::string& body);

}  // namespace platform::board
