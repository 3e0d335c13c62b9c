// SPDX-License-Identifier: MIT
// server/app/server_options.cpp: fizzlark-server's command line.
#include "server/app/server_options.h"

#include <charconv>
#include <set>

namespace server {
namespace {

// Accepts text only if all of it is a decimal number within least..most. from_chars skips no
// spaces, takes no plus sign and reports overflow, and the pointer check refuses leftovers such as
// the x in "80x". A number out of range has already been written to value when this returns false,
// so callers must give up on failure.
template <typename T>
bool Whole(const std::string& text, T& value, T least, T most) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= least &&
           value <= most;
}

}  // namespace

// The defaults and wording here are plain text, not taken from the code: a changed default, such
// as the 20000 connections or the worker counts set in main.cpp, has to be changed here as well.
std::string ServerUsage() {
    return "Usage: fizzlark-server [OPTION...]\n"
           "The world's boards for fizzlark: runs are accepted only after the server has played "
           "them again.\n\n"
           "  --listen=ADDRESS:PORT   where to serve HTTP (default 127.0.0.1:8080; port 0 picks a "
           "free one)\n"
           "  --db=FILE|postgresql://...  the board's database: a SQLite file (default board.db) "
           "or PostgreSQL\n"
           "  --db-password-file=FILE  PostgreSQL's password, the file's first line (else libpq's "
           "own:\n"
           "                          PGPASSWORD, PGPASSFILE or ~/.pgpass; never in the logs)\n"
           "  --verify-only           serve nothing: only play queued runs again (a worker)\n"
           "  --workers=N             verifying threads (default 2; 1 with --verify-only; 0 for "
           "none)\n"
           "  --test-seed=N           every ticket gets seed N (for testing clients; the board "
           "says so)\n"
           "  --game=PATH             the fizzlark binary that plays runs again (default: the "
           "installed one)\n"
           "  --site=DIR              the web edition's folder, served under /play/\n"
           "  --queue-limit=N         runs waiting at most before new ones get 503 (default 1000)\n"
           "  --rate-limit=N          tickets and runs a minute per address, each (default 60; 0: "
           "no limit)\n"
           "  --ticket-lifetime=S     seconds a ticket stays good until its first game is sent\n"
           "                          (default 7200)\n"
           "  --threads=N             HTTP threads (default 8)\n"
           "  --max-connections=N     open connections at most; the idle ones go first when full\n"
           "                          (default 20000, fewer if the open-file limit is lower)\n"
           "  --max-per-address=N     open connections at most from one address (default 256)\n"
           "  --trust-proxy=CIDR[,CIDR...]  reverse proxies whose X-Forwarded-For names the "
           "client\n"
           "  --cpu-limit=S           CPU seconds one verification may take (default 60)\n"
           "  --late-limit=S          seconds a run's cut may arrive after its clock ends, holds "
           "counted\n"
           "                          (default 30)\n"
           "  --keep-rejected=DAYS    days a rejected run and its replay are kept (default 30; 0: "
           "until\n"
           "                          the next pruning)\n"
           "  --prune-every=S         seconds between prunings of old rejected runs and dead "
           "tickets\n"
           "                          (default 3600)\n"
           "  --help, --version       print this or the version and exit\n"
           "\nAn option's value may also follow it as the next argument: --db board.db.\n";
}

// Reads the arguments, without the program's name, from left to right and stops at the first
// mistake. On false, error holds one line and o may already hold the options read before it;
// options not given keep the values o came with.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions& o,
                        std::string& error) {
    // Holds names, not values, so repeating an option is refused even with the same value.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Single-dash forms such as -h and bare words end here, unless the option before them took
        // them as its value.
        if (!arg.starts_with("--")) {
            error = "unexpected argument '" + arg + "' (see --help)";
            return false;
        }
        // Only the first equals sign splits, so a value may hold more of them: --game=a=b gives
        // "a=b".
        const std::size_t eq = arg.find('=');
        // Leaves out the two dashes: in --threads=4 the equals sign is at 9, so 7 characters are
        // the name.
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        bool hasValue = eq != std::string::npos;
        std::string value = hasValue ? arg.substr(eq + 1) : "";
        if (!seen.insert(name).second) {
            error = "--" + name + " given twice";
            return false;
        }
        // A flag never takes the next argument, and --help=no is refused rather than read as
        // false.
        const auto flag = [&](bool& b) {
            if (hasValue) error = "--" + name + " takes no value";
            b = true;
            return !hasValue;
        };
        // As getopt_long: a required value may be the next argument, whatever it holds.
        const auto needValue = [&] {
            // Moving i on keeps the outer loop from reading the value as an option, so "--db
            // --help" names a database "--help". In "--db=" the value is present but empty: the
            // next argument is left alone and the option is refused.
            if (!hasValue && i + 1 < args.size()) {
                value = args[++i];
                hasValue = true;
            }
            if (!hasValue || value.empty())
                error =
                    "--" + name + " needs a value: --" + name + "=VALUE or --" + name + " VALUE";
            return hasValue && !value.empty();
        };
        // Always returns false, so a branch can set the message and leave in one statement.
        const auto bad = [&](const std::string& what) {
            error = "--" + name + "=" + value + ": " + what;
            return false;
        };
        if (name == "help") {
            if (!flag(o.help)) return false;
        } else if (name == "version") {
            if (!flag(o.version)) return false;
        } else if (name == "verify-only") {
            if (!flag(o.verifyOnly)) return false;
        } else if (!needValue()) {
            // needValue has just complained of a missing value; for a name that does not exist
            // that message is replaced. A new option with a value belongs in this list as well as
            // in the chain below, or leaving out its value would report it as unknown.
            if (name != "listen" && name != "db" && name != "db-password-file" &&
                name != "workers" && name != "test-seed" && name != "game" && name != "site" &&
                name != "queue-limit" && name != "rate-limit" && name != "ticket-lifetime" &&
                name != "threads" && name != "cpu-limit" && name != "late-limit" &&
                name != "keep-rejected" && name != "prune-every" && name != "max-connections" &&
                name != "max-per-address" && name != "trust-proxy")
                error = "unknown option --" + name + " (see --help)";
            return false;
        } else if (name == "listen") {
            // The last colon splits, as an IPv6 address has colons of its own: [::1]:8080 gives
            // [::1] and 8080. An empty address is refused by the test for position 0, an empty
            // port by Whole.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                !Whole(value.substr(colon + 1), o.port, 0, 65535))
                return bad("not ADDRESS:PORT");
            o.host = value.substr(0, colon);
            // Brackets only serve to set the address apart from the port, so the host is stored
            // bare.
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
                o.host = o.host.substr(1, o.host.size() - 2);
        } else if (name == "db") {
            o.db = value;
        } else if (name == "db-password-file") {
            o.dbPasswordFile = value;
        } else if (name == "workers") {
            // Zero is a real choice here, no workers at all; a negative number is refused, which
            // leaves it free to mean "not given" in main.cpp.
            if (!Whole(value, o.workers, 0, 64)) return bad("not a number 0..64");
        } else if (name == "test-seed") {
            std::uint64_t seed = 0;
            // The upper bound is the largest 64-bit value, so the range test turns nothing away;
            // 18446744073709551616, one more, already fails in from_chars as overflow.
            if (!Whole(value, seed, std::uint64_t{0}, ~std::uint64_t{0}))
                return bad("not a seed 0..2^64-1");
            o.testSeed = seed;
        } else if (name == "game") {
            o.game = value;
        } else if (name == "site") {
            o.site = value;
        } else if (name == "queue-limit") {
            // Whole deduces one type from the target and both bounds, so the bounds are spelled as
            // std::size_t; a plain 1 would be an int and not compile.
            if (!Whole(value, o.queueLimit, std::size_t{1}, std::size_t{10000000}))
                return bad("not a number 1..10000000");
        } else if (name == "rate-limit") {
            // Parsed into a local, so ratePerMinute changes only once the number has passed; 0 is
            // allowed and turns the limit off.
            int n = 0;
            if (!Whole(value, n, 0, 1000000)) return bad("not a number 0..1000000");
            o.ratePerMinute = n;
        } else if (name == "ticket-lifetime") {
            // Thirty days at most, 2592000 seconds; main.cpp turns them into milliseconds by a
            // factor of 1000, which needs the 64-bit type.
            if (!Whole(value, o.ticketLifetimeSeconds, std::int64_t{1}, std::int64_t{30} * 86400))
                return bad("not a number of seconds 1..2592000");
        } else if (name == "threads") {
            if (!Whole(value, o.threads, 1, 256)) return bad("not a number 1..256");
        } else if (name == "max-connections") {
            // Zero is refused, so ConnectionsAllowed in main.cpp can take it to mean that no
            // figure was given.
            if (!Whole(value, o.maxConnections, std::size_t{1}, std::size_t{1000000}))
                return bad("not a number 1..1000000");
        } else if (name == "max-per-address") {
            if (!Whole(value, o.maxPerAddress, std::size_t{1}, std::size_t{1000000}))
                return bad("not a number 1..1000000");
        } else if (name == "trust-proxy") {
            std::string why;
            // Several proxies must share one comma-separated value, since a second --trust-proxy
            // is refused as a repeat. Parse supplies the reason that goes into the message.
            if (!o.trustedProxies.Parse(value, why)) return bad(why);
        } else if (name == "late-limit") {
            if (!Whole(value, o.lateLimitSeconds, 1, 3600))
                return bad("not a number of seconds 1..3600");
        } else if (name == "cpu-limit") {
            // main.cpp derives the wall limit from this as twice the figure plus 5, so the largest
            // value allows 7205 seconds.
            if (!Whole(value, o.cpuLimitSeconds, 1, 3600))
                return bad("not a number of seconds 1..3600");
        } else if (name == "keep-rejected") {
            // Zero is allowed, unlike in --prune-every: it keeps rejected runs only until the next
            // pruning.
            if (!Whole(value, o.keepRejectedDays, 0, 36500))
                return bad("not a number of days 0..36500");
        } else if (name == "prune-every") {
            // A week at most; zero is refused, so there is always some time between prunings.
            if (!Whole(value, o.pruneEverySeconds, 1, 86400 * 7))
                return bad("not a number of seconds 1..604800");
        } else {
            // Reached by an unknown name that did have a value, such as --foo=1 or --foo 1;
            // without one it was caught above with the same message.
            error = "unknown option --" + name + " (see --help)";
            return false;
        }
    }
    // An empty argument list also ends here, with o untouched.
    return true;
}

}  // namespace server
