// SPDX-License-Identifier: MIT
// platform/board/board_api.cpp: reading the server's JSON strictly enough that a wrong answer is a reason, never a crash.
#include "platform/board/board_api.h"

#include <nlohmann/json.hpp>

#include "platform/board/http_transfer.h"
#include "platform/config/http_address.h"

namespace platform::board {
namespace {

using nlohmann::json;

// An id of exactly this many characters still passes.
constexpr std::size_t kMaxIdChars = 200;
constexpr std::size_t kMaxReasonChars = 200;

// With exceptions off, broken text comes back as a discarded value instead of throwing. A valid
// array, string or number is refused too, so callers can look up keys at once.
std::optional<json> Parse(const std::string& body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// An id the server chose: a string or a whole number, printable and short.
std::optional<std::string> IdText(const json& value) {
    std::string text;
    if (value.is_string()) text = value.get<std::string>();
    else if (value.is_number_unsigned()) text = std::to_string(value.get<std::uint64_t>());
    else return std::nullopt;
    if (text.empty() || text.size() > kMaxIdChars) return std::nullopt;
    // RunUrl joins the id to the path unescaped, so only 0x21 to 0x7E may pass, less the
    // characters with a meaning in a URL. An id such as "a/b" would otherwise name another path.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
            c == '/' || c == '?' || c == '#' || c == '%')
            return std::nullopt;
    return text;
}

// What a person may be shown: control characters out, length bounded.
std::string Printable(const std::string& text, std::size_t limit) {
    std::string out;
    for (char c : text) {
        // The limit counts bytes and is tested before each one is added, so a text of exactly that
        // length gets no dots. With a limit of 20, a 25-byte word becomes 20 bytes and "...".
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return out;
}

}  // namespace

std::optional<std::string> BoardBase(const std::string& url) {
    if (!IsHttpAddress(url)) return std::nullopt;
    std::string base = url;
    while (base.ends_with('/')) base.pop_back();
    return base;
}

std::string TicketsUrl(const std::string& base) { return base + "/api/v1/tickets"; }
std::string RunsUrl(const std::string& base) { return base + "/api/v1/runs"; }
std::string RunUrl(const std::string& base, const std::string& id) {
    return RunsUrl(base) + "/" + id;
}

bool ParseTicket(const std::string& body, Ticket& ticket, std::string& error) {
    const std::optional<json> value = Parse(body);
    if (!value) {
        error = "the answer is not a JSON object";
        return false;
    }
    const auto id = value->find("ticket");
    const auto seed = value->find("seed");
    const std::optional<std::string> idText = id == value->end() ? std::nullopt : IdText(*id);
    if (!idText) {
        error = "the answer has no usable ticket";
        return false;
    }
    // Negative and fractional numbers and those above 2^64-1 are not held as unsigned by the
    // parser, so -1 and 1.5 fail here instead of being converted.
    if (seed == value->end() || !seed->is_number_unsigned()) {
        error = "the answer has no seed from 0 to 2^64-1";
        return false;
    }
    // Written only after both fields have passed, so a failed call leaves the caller's ticket as
    // it was.
    ticket.id = *idText;
    ticket.seed = seed->get<std::uint64_t>();
    return true;
}

std::string RunBody(const RunPost& run) {
    json body = json::object();
    body["ticket"] =
        run.ticket.id;  // the board's ids are strings; a numeric one goes back as its digits
    body["name"] = run.name;
    if (!run.token.empty()) body["token"] = run.token;
    body["replay"] = run.replay;
    // Bytes that are not valid UTF-8 become U+FFFD. The default handler would throw, and on the
    // sender's thread an uncaught exception ends the program.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ParseSubmitted(const std::string& body, std::string& id, std::string& error) {
    const std::optional<json> value = Parse(body);
    // Without an object this is an iterator into nothing; testing value first below keeps it from
    // being compared or read.
    const auto found = value ? value->find("id") : json::const_iterator();
    const std::optional<std::string> text =
        value && found != value->end() ? IdText(*found) : std::nullopt;
    if (!text) {
        error = "the server's answer has no run id";
        return false;
    }
    id = *text;
    return true;
}

bool ParseStatus(const std::string& body, RunStatus& status, std::string& error) {
    const std::optional<json> value = Parse(body);
    const auto state = value ? value->find("status") : json::const_iterator();
    if (!value || state == value->end() || !state->is_string()) {
        error = "the server's answer has no status";
        return false;
    }
    const std::string word = state->get<std::string>();
    // The match is exact, case included, and an unknown word returns before anything in status has
    // changed.
    if (word == "pending") status.state = RunState::Pending;
    else if (word == "accepted") status.state = RunState::Accepted;
    else if (word == "rejected") status.state = RunState::Rejected;
    else {
        error = "the server's status \"" + Printable(word, 20) + "\" is not one it has";
        return false;
    }
    // Reset along with the reason below, so a reused RunStatus carries nothing over from an
    // earlier answer.
    status.place = 0;
    if (const auto place = value->find("place");
        place != value->end() && place->is_number_unsigned()) {
        const std::uint64_t n = place->get<std::uint64_t>();
        // The bound keeps the conversion to int in range; 1000001 becomes 0, as if no place had
        // been given.
        status.place = n <= 1000000 ? static_cast<int>(n) : 0;
    }
    status.reason.clear();
    if (const auto reason = value->find("reason"); reason != value->end() && reason->is_string())
        status.reason = Printable(reason->get<std::string>(), kMaxReasonChars);
    if (status.state == RunState::Rejected && status.reason.empty())
        status.reason = "rejected without a reason";
    return true;
}

std::string ErrorReason(long status, const std::string& body) {
    // The first key holding a non-empty string wins: {"error": "", "reason": "late"} gives "late".
    // A body that is no JSON object, such as an HTML page sent with a 502, falls through to "the
    // server answered 502".
    if (const std::optional<json> value = Parse(body)) {
        for (const char* key : {"error", "reason", "message"}) {
            const auto found = value->find(key);
            if (found != value->end() && found->is_string() && !found->get<std::string>().empty())
                return Printable(found->get<std::string>(), kMaxReasonChars);
        }
    }
    return "the server answered " + std::to_string(status);
}

}  // namespace platform::board
