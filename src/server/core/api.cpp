// SPDX-License-Identifier: MIT
// server/core/api.cpp: the board's HTTP API as plain requests and answers, apart from any HTTP library.
#include "server/core/api.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "platform/fonts/cp437.h"
#include "server/core/board_page.h"
#include "server/core/judge.h"
#include "server/core/names.h"
#include "server/store/name_key.h"
#include "server/store/secrets.h"

namespace server {
namespace {

using nlohmann::json;

// Answers the board's requests as plain values. Handle passes each request to Route, which picks a
// handler by path and checks the method; Handle then counts the answer under the label Route left
// behind. A run takes two posts: PostTicket stores a seed with an expiry time, and PostRun checks
// the body, hands a Submission to the store and signals the queue callback. The client then reads
// the run's state by its id. Tickets, runs and boards live in the store; the Api itself keeps only
// its configuration, callbacks and two rate limits.
constexpr std::size_t kMaxReplay = 1 << 20;
constexpr int kBoardSize = 100;

Response Json(int status, const json& body) {
    Response r;
    r.status = status;
    // The replace handler swaps invalid UTF-8 for a substitute character; the default would throw,
    // and Handle catches only StoreUnavailable. Text from the client does get here, such as the
    // content type quoted in the 415 answer.
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

// A run id: digits only, no sign, no leading zero, small enough for every client's numbers.
std::optional<std::int64_t> RunId(std::string_view text) {
    // Fifteen digits stay below 10^15, which is under 2^53, the limit for exact integers in
    // JavaScript. The leading-zero test also turns away 0 itself.
    if (text.empty() || text.size() > 15 || text[0] == '0') return std::nullopt;
    std::int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops quietly at the first character it cannot use: "12x" gives 12 with the
    // pointer at x, so the end must be checked too.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// Every 405 says which methods the path takes.
Response NotAllowed(const char* allow, const std::string& reason) {
    Response r = JsonError(405, reason);
    r.headers.push_back({"Allow", allow});
    return r;
}

// A body declared as something else than JSON (curl's -d sends a form's type) is still read as
// JSON; only when it is not JSON does the type explain why.
bool DeclaredJson(const std::string& contentType) {
    // Without a semicolon find gives npos and the whole type is kept; "application/json;
    // charset=utf-8" is cut to its first part. A missing type counts as JSON, so a bad body
    // without one gets 400, not 415.
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type.empty() || type == "application/json" || type.ends_with("+json");
}

// The pointer leads into body and is good only as long as body lives. A field holding JSON null is
// found, so callers still test the type.
const json* Field(const json& body, const char* name) {
    const auto it = body.find(name);
    return it == body.end() ? nullptr : &*it;
}

// The secret a client made for a name: 256 random bits as 64 lowercase hex digits, so no player
// holds a name by a guessable word.
bool PlayerSecret(const json* token) {
    // Accepts a null pointer, so the result of Field can be passed in unchecked.
    if (!token || !token->is_string()) return false;
    const std::string& t = token->get_ref<const std::string&>();
    return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

json StatusJson(std::int64_t id, const RunView& v) {
    switch (v.state) {
        case RunState::Pending: return {{"id", id}, {"status", "pending"}};
        case RunState::Accepted: return {{"id", id}, {"status", "accepted"}, {"place", v.place}};
        case RunState::Rejected: return {{"id", id}, {"status", "rejected"}, {"reason", v.reason}};
    }
    // Reached only if state holds a value outside the three named ones.
    return {};
}

}  // namespace

Response JsonError(int status, const std::string& reason) {
    return Json(status, {{"error", reason}});
}

// Store and metrics are held by reference and must outlive the Api. Tickets and runs get separate
// limits of the same rate, so spending one leaves the other untouched. nowMs is called unchecked
// and must be set; queued may be empty.
Api::Api(Store& store, Metrics& metrics, ApiConfig config, std::function<std::int64_t()> nowMs,
         std::function<void()> queued)
    : store_(store),
      metrics_(metrics),
      config_(config),
      nowMs_(std::move(nowMs)),
      queued_(std::move(queued)),
      tickets_(config.ratePerMinute),
      runs_(config.ratePerMinute) {}

Response Api::Handle(const Request& request) {
    std::string route = "other";
    Response r;
    try {
        // Route writes the label through its reference before calling a handler, so a request that
        // ends in StoreUnavailable is still counted under its own route, with status 503.
        r = Route(request, route);
    } catch (const StoreUnavailable&) {
        r = JsonError(503, "the board's database is not answering; try again shortly");
        r.headers.push_back({"Retry-After", std::to_string(config_.retryAfterSeconds)});
    }
    metrics_.CountRequest(route, r.status);
    return r;
}

// Each branch sets the label before it checks the method, so a 405 counts towards the path it was
// sent to. HEAD runs the same code as GET and its Response carries the body as well.
Response Api::Route(const Request& q, std::string& route) {
    const std::string& p = q.path;
    const bool get = q.method == "GET" || q.method == "HEAD";
    if (p == "/" || p == "/index.html") {
        route = "page";
        if (!get) return NotAllowed("GET, HEAD", "the board page is read with GET");
        return BoardPage(config_.testSeed, config_.site);
    }
    if (p == "/board.js" || p == "/board.css") {
        route = "page";
        if (!get) return NotAllowed("GET, HEAD", "read with GET");
        return BoardAsset(p);
    }
    if (p == "/favicon.ico") {  // browsers ask; the board has none
        route = "page";
        if (!get) return NotAllowed("GET, HEAD", "read with GET");
        Response r;
        r.status = 204;
        r.contentType = "image/x-icon";
        return r;
    }
    if (p == "/healthz") {
        route = "healthz";
        if (!get) return NotAllowed("GET, HEAD", "the health check is read with GET");
        store_.Statistics();  // a database that does not answer makes this a 503
        return Json(200, {{"status", "ok"}});
    }
    if (p == "/metrics") {
        route = "metrics";
        if (!get) return NotAllowed("GET, HEAD", "the metrics are read with GET");
        Response r;
        // The type Prometheus knows for its text format.
        r.contentType = "text/plain; version=0.0.4";
        r.body = metrics_.Text(store_.Statistics());
        return r;
    }
    const std::string api = "/api/v1/";
    if (!p.starts_with(api)) {
        route = "unknown";
        return JsonError(404, "no such page");
    }
    const std::string rest = p.substr(api.size());
    if (rest == "tickets") {
        route = "tickets";
        if (q.method != "POST") return NotAllowed("POST", "tickets are asked for with POST");
        return PostTicket(q);
    }
    if (rest == "runs") {
        route = "runs";
        if (q.method != "POST") return NotAllowed("POST", "runs are sent with POST");
        return PostRun(q);
    }
    if (rest.starts_with("runs/")) {
        std::string id = rest.substr(5);
        const bool replay = id.ends_with("/replay");
        // Seven is the length of "/replay": "12/replay" is cut to "12". Without the suffix the
        // rest is taken as the id, and RunId refuses anything left over.
        if (replay) id.resize(id.size() - 7);
        route = replay ? "replay" : "run";
        const auto n = RunId(id);
        // The id is judged before the method, so a malformed id gives 404 even for a POST.
        if (!n) return JsonError(404, "no such run");
        if (!get) return NotAllowed("GET, HEAD", "runs are read with GET");
        return replay ? GetReplay(*n) : GetRun(*n);
    }
    if (rest.starts_with("boards/")) {
        route = "board";
        const std::string b = rest.substr(7);
        // Only the first slash splits: "plain/3/x" leaves "3/x" as the speed, which GetBoard
        // refuses.
        const std::size_t slash = b.find('/');
        if (slash == std::string::npos)
            return JsonError(404, "a board is /api/v1/boards/{plain|aargh}/{speed}");
        if (!get) return NotAllowed("GET, HEAD", "boards are read with GET");
        return GetBoard(b.substr(0, slash), b.substr(slash + 1));
    }
    route = "unknown";
    return JsonError(404, "no such API");
}

Response Api::Limited(int retry) {
    Response r = JsonError(429, "too many requests from this address; wait and try again");
    r.headers.push_back({"Retry-After", std::to_string(retry)});
    return r;
}

Response Api::PostTicket(const Request& q) {
    int retry = 0;
    // The limit comes before all other work, so a refused request writes nothing to the store. It
    // runs on the steady clock, which never jumps when the system time is set, not on the nowMs_
    // used for ticket times.
    if (!tickets_.Take(q.address, std::chrono::steady_clock::now(), retry)) return Limited(retry);
    Ticket t;
    t.id = RandomHex(16);
    // Below 2^53, so a page's JavaScript numbers hold the seed exactly.
    t.seed = config_.testSeed ? *config_.testSeed : RandomNumber() >> 11;
    t.issuedMs = nowMs_();
    t.expiresMs = t.issuedMs + config_.ticketLifetimeMs;
    // Stored before it is answered: if the store throws, the client gets a 503 and never holds a
    // ticket that was not recorded.
    store_.AddTicket(t);
    return Json(
        200,
        {{"ticket", t.id}, {"seed", t.seed}, {"issued", t.issuedMs}, {"expires", t.expiresMs}});
}

// The checks run from cheap to costly: rate limit, JSON shape, field types, replay size, name, and
// only then the store. Each failure returns at once, so the client hears of the first problem
// only.
Response Api::PostRun(const Request& q) {
    int retry = 0;
    if (!runs_.Take(q.address, std::chrono::steady_clock::now(), retry)) return Limited(retry);
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception.
    const json body = json::parse(q.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        if (!DeclaredJson(q.contentType))
            return JsonError(415,
                             "a run is sent as a JSON object (Content-Type: application/json), "
                             "not as " +
                                 q.contentType);
        return JsonError(400, "the body is not a JSON object");
    }
    const json* ticket = Field(body, "ticket");
    const json* name = Field(body, "name");
    const json* token = Field(body, "token");
    const json* replay = Field(body, "replay");
    if (!ticket || !ticket->is_string())
        return JsonError(400, "'ticket' is missing or not a string");
    if (!name || !name->is_string()) return JsonError(400, "'name' is missing or not a string");
    if (!PlayerSecret(token))
        return JsonError(400,
                         "'token' is missing or not the player's secret (64 lowercase hex digits)");
    if (!replay || !replay->is_string())
        return JsonError(400, "'replay' is missing or not a string");
    const std::string& replayText = replay->get_ref<const std::string&>();
    // Measured on the decoded string, not on the body, where JSON escapes take more room. Exactly
    // 1048576 bytes still pass.
    if (replayText.size() > kMaxReplay) return JsonError(413, "the replay is larger than 1 MiB");
    std::string why;
    const auto cp437 = NameToCp437(name->get_ref<const std::string&>(), why);
    if (!cp437) return JsonError(400, why);

    Submission s;
    s.ticket = ticket->get<std::string>();
    s.game = ClaimedGame(replayText);
    // The name is rebuilt from its CP437 form, so the stored name and the key made from it follow
    // what the game's character set can show, not the bytes the client sent.
    s.name = platform::Cp437ToUtf8(*cp437);
    s.nameKey = NameKey(s.name);
    // Only the hash goes into the Submission; the secret itself is not handed to the store.
    s.tokenHash = TokenHash(token->get_ref<const std::string&>());
    s.replay = replayText;
    s.nowMs = nowMs_();
    s.queueLimit = config_.queueLimit;
    const SubmitResult r = store_.Submit(s);
    switch (r.outcome) {
        case SubmitOutcome::Queued:
            // Signalled only for a newly queued run; a repeated submission below adds nothing to
            // wake anyone for.
            if (queued_) queued_();
            return Json(202, {{"id", r.id}, {"status", "pending"}});
        case SubmitOutcome::SentBefore: {
            // Its answer was lost: this is the run it named, as it stands now.
            const auto v = store_.Run(r.id);
            // The status is 200 here against 202 for a new run. If the store finds no such run,
            // the answer falls back to pending.
            return Json(200, v ? StatusJson(r.id, *v) : json{{"id", r.id}, {"status", "pending"}});
        }
        case SubmitOutcome::NoSuchTicket:
            return JsonError(404, "ticket: this server issued no such ticket");
        case SubmitOutcome::TicketUsed:
            return JsonError(409, "ticket: the ticket was used already");
        case SubmitOutcome::TicketExpired: return JsonError(410, "ticket: the ticket has expired");
        case SubmitOutcome::NameTaken:
            return JsonError(
                403, "name: the name belongs to another player (its token is missing or wrong)");
        case SubmitOutcome::QueueFull: {
            Response full = JsonError(503, "the verification queue is full; try again shortly");
            full.headers.push_back({"Retry-After", std::to_string(config_.retryAfterSeconds)});
            return full;
        }
    }
    return JsonError(500, "unexpected outcome");
}

Response Api::GetRun(std::int64_t id) {
    const auto v = store_.Run(id);
    if (!v) return JsonError(404, "no such run");
    // A pending or rejected run is also a 200; the client must read the status field.
    return Json(200, StatusJson(id, *v));
}

Response Api::GetReplay(std::int64_t id) {
    const auto text = store_.AcceptedReplay(id);
    if (!text) return JsonError(404, "no accepted run has this id");
    Response r;
    r.contentType = "text/plain; charset=utf-8";
    r.body = *text;
    // The id is a number by now, so no text from the request reaches this header. This answer is
    // not built by Json and so carries no Cache-Control.
    r.headers.push_back(
        {"Content-Disposition", "inline; filename=\"run-" + std::to_string(id) + ".replay\""});
    return r;
}

Response Api::GetBoard(const std::string& mode, const std::string& speedText) {
    if (mode != "plain" && mode != "aargh")
        return JsonError(404, "a board's mode is plain or aargh");
    int speed = 0;
    const auto r = std::from_chars(speedText.data(), speedText.data() + speedText.size(), speed);
    // An empty speed fails in from_chars, so speedText[0] is never read from it. "10" passes,
    // while "03" and "3x" are refused, which leaves one spelling for each board.
    if (r.ec != std::errc() || r.ptr != speedText.data() + speedText.size() || speed < 1 ||
        speed > 10 || speedText.size() > 2 || speedText[0] == '0')
        return JsonError(404, "a board's speed is 1 to 10");
    // Starts as an array, so an empty board is sent as [] and not null; the page's script loops
    // over it and reads its length.
    json entries = json::array();
    // Places are numbered in the order the store returns the entries, so two equal scores still
    // get different places.
    int place = 0;
    for (const BoardEntry& e : store_.Board(mode, speed, kBoardSize))
        entries.push_back(
            {{"place", ++place}, {"name", e.name}, {"score", e.score}, {"run", e.run}});
    return Json(200, {{"mode", mode}, {"speed", speed}, {"entries", entries}});
}

}  // namespace server
