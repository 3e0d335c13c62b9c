// SPDX-License-Identifier: MIT
// server/store/store.h: what the board keeps (tickets, runs, players, the queue) behind one interface.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// The database cannot be reached or failed a statement: the request gets a 503, nothing is lost.
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Ticket {
    std::string id;
    std::uint64_t seed = 0;
    std::int64_t issuedMs = 0;  // server time, milliseconds since the epoch
    std::int64_t expiresMs = 0;
};

// A ranked client sends the run so far at the end of each game with a place: the cuts of one run,
// each ranking its last game, all under the run's one ticket.
struct Submission {
    std::string ticket;
    int game = 1;                          // the game this cut ranks (1..)
    std::string name;                      // UTF-8, already checked
    std::string nameKey;                   // NameKey(name): who holds it
    std::optional<std::string> tokenHash;  // hex SHA-256 of the secret the player sent
    std::string replay;
    std::int64_t nowMs = 0;
    std::size_t queueLimit = 0;
};

// SentBefore: this very cut is queued under its ticket already (its answer was lost); its id.
enum class SubmitOutcome {
    Queued,
    SentBefore,
    NoSuchTicket,
    TicketUsed,
    TicketExpired,
    QueueFull,
    NameTaken
};

struct SubmitResult {
    SubmitOutcome outcome = SubmitOutcome::Queued;
    std::int64_t id = 0;
};

enum class RunState { Pending, Accepted, Rejected };

struct RunView {
    RunState state = RunState::Pending;
    std::string reason;  // rejected: why
    int place = 0;       // accepted: its place on its board now
};

struct BoardEntry {
    std::string name;
    int score = 0;
    std::int64_t run = 0;
};

// A run waiting to be played again, leased to one worker until `leaseUntilMs`.
struct Job {
    std::int64_t id = 0;
    int game = 1;
    std::string name;
    std::string nameKey;
    std::optional<std::string> tokenHash;
    std::string replay;
    std::int64_t submittedMs = 0;
    Ticket ticket;
    int attempts = 0;  // claims so far, this one included
    // The cut sent before this one under the same ticket (the one of the highest game below
    // this one's), whatever became of it: this one must extend it.
    std::optional<std::string> previous;
};

struct Decision {
    bool accepted = false;
    std::string
        reason;  // a short word for the metrics ("diverged", "seed"...) then a colon and the detail
    std::string mode;  // "plain" or "aargh"
    int speed = 0;
    int score = 0;
    std::int64_t playMs = 0;
};

// What a pruning pass removed.
struct Pruned {
    std::int64_t runs = 0;     // rejected runs, their replays with them
    std::int64_t tickets = 0;  // expired tickets no run refers to
};

struct Stats {
    std::int64_t queued = 0;
    std::int64_t accepted = 0;
    std::map<std::string, std::int64_t> rejectedBy;  // reason word -> count
};

class Store {
public:
    virtual ~Store() = default;
    virtual void AddTicket(const Ticket& ticket) = 0;
    // Queues the cut in one transaction, or changes nothing. A ticket takes the cut of game N
    // while no cut under it has a game of N or more; it expires only until its first cut. The
    // same cut (name, secret and replay) sent again is SentBefore with its run's id.
    virtual SubmitResult Submit(const Submission& submission) = 0;
    virtual std::optional<RunView> Run(std::int64_t id) = 0;
    virtual std::optional<std::string> AcceptedReplay(std::int64_t id) = 0;
    virtual std::vector<BoardEntry> Board(const std::string& mode, int speed, int limit) = 0;
    // The oldest queued run whose lease is free, leased to `worker`.
    virtual std::optional<Job> Claim(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) = 0;
    // Frees the leases `worker` holds on queued runs, their claims uncounted. A worker holding no
    // job calls it once the database answers again: a claim may have been recorded there while
    // its answer was lost, and would otherwise hold the run until the lease ran out.
    virtual void ForgetLeases(const std::string& worker) = 0;
    // The workers holding leases on queued runs, live or not.
    virtual std::vector<std::string> LeaseHolders() = 0;
    // Frees the leases of a worker that is gone, its claims still counted: a re-play that keeps
    // taking its worker down is rejected after a few tries.
    virtual void EndLeases(const std::string& worker) = 0;
    // Records the decision if the lease is still this worker's, and returns what was recorded (an
    // accepted run under a name another player took meanwhile is rejected); nothing when another
    // worker has the job. An accepted run under a name nobody holds yet makes the player, held
    // by the hash of the secret its client sent.
    virtual std::optional<Decision> Decide(const Job& job, const std::string& worker,
                                           const Decision& decision, std::int64_t nowMs) = 0;
    // The counts only: they are kept as runs are decided, so this reads no run.
    virtual Stats Statistics() = 0;
    // Removes the runs rejected before `rejectedBeforeMs` and the tickets that expired before
    // `expiredBeforeMs` under which no run is kept, a batch at a time, and gives back the space.
    // The counts of rejections stay.
    virtual Pruned Prune(std::int64_t rejectedBeforeMs, std::int64_t expiredBeforeMs) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL (with `password` when it is not empty,
// else as libpq finds one: the address, PGPASSWORD, PGPASSFILE or ~/.pgpass); anything else is a
// SQLite file (":memory:" a private in-memory one).
std::unique_ptr<Store> OpenStore(const std::string& where, const std::string& password = "");
// True for an address that opens PostgreSQL.
bool IsPostgresAddress(const std::string& where);
// The address with any password in it (user:PASSWORD@, ?password=) shown as ***, for the logs.
std::string WithoutPassword(const std::string& where);
// The passwords the address holds, as written in it.
std::vector<std::string> PasswordsIn(const std::string& where);
// The text with each of `secrets` shown as *** (a database's message may quote its address).
std::string Scrubbed(std::string text, const std::vector<std::string>& secrets);

}  // namespace server
