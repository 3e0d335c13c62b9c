// SPDX-License-Identifier: MIT
// server/app/main.cpp: fizzlark-server: the HTTP front of the board, its workers, or a worker alone.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "facts/game_facts.h"
#include "platform/base/report.h"
#include "platform/replay/score_table.h"

#include "server/app/http_front.h"
#include "server/app/server_options.h"
#include "server/core/api.h"
#include "server/core/log.h"
#include "server/core/pruner.h"
#include "server/core/recovery.h"
#include "server/core/static_site.h"
#include "server/core/workers.h"
#include "server/sandbox/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace server;

// Reads the kernel's link to the running executable, so neither argv[0] nor the working directory
// matters. If the link cannot be read, "." makes the lookups built on it relative to the working
// directory.
fs::path SelfDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

// A path given with --game wins and is only made absolute, not tested. Otherwise the binary beside
// the server is tried before the FIZZ_SERVER_TO_GAME place. An empty result means neither is a
// regular file; Run accepts that only when no workers are asked for.
std::string FindGame(const ServerOptions& o) {
    if (!o.game.empty()) return fs::absolute(o.game).string();
    for (const fs::path& p : {SelfDir() / "fizzlark", SelfDir() / FIZZ_SERVER_TO_GAME}) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return fs::canonical(p, ec).string();
    }
    return "";
}

// A folder given with --site is returned untested, so a bad one shows up when StaticSite is built.
// The installed folder counts only if it exists; an empty result means no web edition.
std::string FindSite(const ServerOptions& o) {
    if (!o.site.empty()) return o.site;
    const fs::path installed = SelfDir() / FIZZ_SERVER_TO_SITE;
    std::error_code ec;
    return fs::is_directory(installed, ec) ? installed.string() : "";
}

// SIGINT and SIGTERM end the server through this thread, so nothing runs in a signal handler.
template <typename Stop>
std::thread SignalThread(Stop stop) {
    // sigwait needs both signals blocked in every thread, which Run arranges before it starts any.
    // It takes one signal, calls stop once and ends, so whatever stop refers to must live until
    // this thread is joined.
    return std::thread([stop] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        int sig = 0;
        sigwait(&set, &sig);
        Log(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
        stop();
    });
}

// Every connection takes a descriptor: the soft limit (often 1024) goes up to the hard one, and
// the connections allowed stay below what is left for the database and the workers.
std::size_t ConnectionsAllowed(std::size_t asked) {
    // Zero means the option was not given: the default is then cut to fit without a word, while a
    // figure that was asked for is cut with a log line.
    const std::size_t wanted = asked == 0 ? 20000 : asked;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // Read back, because setrlimit may have failed: the sum below must use the limit really in
        // force.
        getrlimit(RLIMIT_NOFILE, &files);
    }
    constexpr rlim_t kKept = 256;
    // Up to 512 descriptors half are kept back, since taking 256 from a small unsigned limit would
    // leave little or wrap around: 300 gives 150, 1024 gives 768.
    const rlim_t room = files.rlim_cur > kKept * 2 ? files.rlim_cur - kKept : files.rlim_cur / 2;
    if (wanted <= room || asked == 0) return std::min<std::size_t>(wanted, room);
    Log("serving " + std::to_string(room) + " connections at most, not " + std::to_string(wanted) +
        ": this process may open " + std::to_string(files.rlim_cur) + " files");
    return static_cast<std::size_t>(room);
}

// Returns the exit status: 0 after a stop, 64 for an unusable password file or site, 69 when the
// game, the database or the port cannot be had. Other exceptions go up to main, which returns 70.
int Run(const ServerOptions& o) {
    JudgeConfig judge;
    judge.game = FindGame(o);
    judge.version = FIZZ_VERSION;
    judge.limits.cpuSeconds = o.cpuLimitSeconds;
    // Wall time is looser than CPU time, so a verification on a busy machine is not cut short: 60
    // CPU seconds allow 125 on the clock.
    judge.limits.wallSeconds = o.cpuLimitSeconds * 2 + 5;
    judge.lateMs = std::int64_t{o.lateLimitSeconds} * 1000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    judge.limits.addressSpace = 0;  // the sanitizers' shadow memory is terabytes of address space
#endif
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
        judge.workRoot = tmp;
    // The parser takes only 0..64, so a negative count means --workers was not given; an explicit
    // 0 is kept, even with --verify-only.
    const int workers = o.workers >= 0 ? o.workers : (o.verifyOnly ? 1 : 2);
    if (workers > 0) {
        if (judge.game.empty()) {
            Log("cannot find the fizzlark binary that plays runs again; name it with --game=PATH");
            return 69;
        }
        std::error_code ec;
        const fs::path data = fs::path(judge.game).parent_path() / FIZZ_GAME_TO_DATA;
        if (fs::is_directory(data, ec)) judge.readable.push_back(fs::canonical(data, ec).string());
        // The page plays with the site's picture and font; an installed game with its own.
        for (const fs::path& dir : {fs::path(FindSite(o)), data})
            for (const char* name : {facts::kPictureFileName, facts::kFontFileName})
                if (!dir.empty() && fs::is_regular_file(dir / name, ec))
                    judge.dataFiles.push_back((dir / name).string());
        if (!FilesConfined())
            Log("warning: this kernel has no Landlock: verifications can read the whole file "
                "system");
    }

    // New threads inherit this mask, so it has to be set before the first one starts. A thread
    // with SIGTERM unblocked could take it by the default action and end the process without a
    // clean stop.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::string password;
    if (!o.dbPasswordFile.empty()) {
        const std::optional<std::string> text =
            platform::replay::ReadWholeFile(o.dbPasswordFile, 4096);
        if (!text) {
            Log("--db-password-file=" + o.dbPasswordFile + ": cannot read it");
            return 64;
        }
        // Only the first line counts, without its line ending: "abc\r\n" gives "abc". With no line
        // ending, find_first_of returns npos and the whole text is taken.
        password = text->substr(0, text->find_first_of("\r\n"));
    }
    std::vector<std::string> secrets = PasswordsIn(o.db);
    if (!secrets.empty())
        Log("warning: --db holds a password, which every user here can read in the process list; "
            "use --db-password-file or PGPASSFILE");
    std::unique_ptr<Store> store;
    try {
        store = OpenStore(o.db, password);
    } catch (const std::exception& e) {
        // The error text may quote either password, the one from the file or the one in --db, so
        // both are scrubbed before it is logged.
        secrets.push_back(password);
        Log("--db=" + WithoutPassword(o.db) + ": " + Scrubbed(e.what(), secrets));
        return 69;
    }
    try {
        // Runs before this process has workers of its own. An unavailable store is only logged
        // here and startup goes on.
        RecoverAfterCrash(*store, judge.workRoot);
    } catch (const StoreUnavailable& e) {
        Log(std::string("cannot free a crashed worker's leases yet: ") + e.what());
    }
    Metrics metrics;
    // Built even for zero workers, because the Api's callback below refers to it.
    Workers pool(*store, judge, metrics, workers);
    if (workers > 0)
        Log("verifying with " + std::to_string(workers) + " worker(s) running " + judge.game);

    if (o.verifyOnly) {
        // The main thread sleeps until the signal thread sets done; the predicate covers a signal
        // that comes before the wait. Joining with m held cannot deadlock, as done is seen only
        // after the callback has released m.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread signals = SignalThread([&] {
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        signals.join();
        return 0;
    }

    Retention retention;
    // Widened before multiplying: 30 days are 2,592,000,000 ms, too many for a 32-bit int.
    retention.rejectedMs = std::int64_t{o.keepRejectedDays} * 86400 * 1000;
    retention.everyMs = std::int64_t{o.pruneEverySeconds} * 1000;
    const Pruner pruner(*store, retention, NowMs);

    const std::string site = FindSite(o);
    ApiConfig config;
    config.testSeed = o.testSeed;
    config.site = !site.empty();
    config.ticketLifetimeMs = o.ticketLifetimeSeconds * 1000;
    config.queueLimit = o.queueLimit;
    config.ratePerMinute = o.ratePerMinute;
    Api api(*store, metrics, config, NowMs, [&pool] { pool.Wake(); });

    FrontConfig front;
    front.host = o.host;
    front.port = o.port;
    front.threads = o.threads;
    front.proxies = o.trustedProxies;
    front.maxConnections = ConnectionsAllowed(o.maxConnections);
    front.maxPerAddress = o.maxPerAddress;
    front.refused = [&metrics](int status) { metrics.CountRequest("front", status); };
    // The front gets only a raw pointer to the site, so this owner is declared before http and is
    // destroyed after it.
    std::unique_ptr<StaticSite> files;
    if (!site.empty()) {
        try {
            files = std::make_unique<StaticSite>(site, true);
        } catch (const std::exception& e) {
            Log("--site=" + site + ": " + e.what());
            return 64;
        }
        front.site = files.get();
    }
    HttpFront http(std::move(front), [&api](const Request& q) { return api.Handle(q); });
    std::string error;
    // Listening comes before the log line, so that Port() can tell which port was picked for port
    // 0, and before the signal thread, since returning with a joinable std::thread would terminate
    // the process.
    if (!http.Listen(error)) {
        Log(error);
        return 69;
    }
    // An IPv6 host is stored without brackets and needs them in a URL: ::1 is shown as [::1].
    const std::string shown = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    Log("listening on http://" + shown + ":" + std::to_string(http.Port()) + "/" +
        (o.testSeed ? " (a test board)" : "") +
        (site.empty() ? "" : ", the web edition under /play/ from " + site));
    std::thread signals = SignalThread([&http] { http.Stop(); });
    http.Run();
    // If Run returns without a signal, the thread is still in sigwait and join would hang; this
    // SIGTERM releases it.
    pthread_kill(signals.native_handle(), SIGTERM);  // a no-op once a signal has stopped it
    signals.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetReportName("fizzlark-server");
    ServerOptions o;
    std::string error;
    // The whole command line is parsed before --help or --version is acted on, so a mistake
    // anywhere in it wins over both.
    if (!ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
        Log(error);
        return 64;
    }
    if (o.help) {
        std::cout << ServerUsage();
        return 0;
    }
    if (o.version) {
        std::cout << "fizzlark-server " << FIZZ_VERSION << "\n";
        return 0;
    }
    try {
        return Run(o);
    } catch (const std::exception& e) {
        Log(e.what());
        return 70;
    }
}
