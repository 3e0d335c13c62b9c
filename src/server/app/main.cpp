// SPDX-License-Identifier: MIT
// server/app/main.cpp: fizzlark-server: the HTTP front of the board, its workers, or a worker alone.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <thread>
#include "facts/game_facts.h"
#include "platform/base/report.h"

#include "server/app/server_options.h"
#include "server/core/api.h"
#include "server/core/log.h"
#include "server/core/static_site.h"
#include "server/core/workers.h"
#include "server/sandbox/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace server;

constexpr std::size_t kBodyLimit = 1 << 20;

fs::path SelfDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

std::string FindGame(const ServerOptions& o) {
    if (!o.game.empty()) return fs::absolute(o.game).string();
    for (const fs::path& p : {SelfDir() / "fizzlark", SelfDir() / FIZZ_SERVER_TO_GAME}) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return fs::canonical(p, ec).string();
    }
    return "";
}

std::string FindSite(const ServerOptions& o) {
    if (!o.site.empty()) return o.site;
    const fs::path installed = SelfDir() / FIZZ_SERVER_TO_SITE;
    std::error_code ec;
    return fs::is_directory(installed, ec) ? installed.string() : "";
}

// SIGINT and SIGTERM end the server through this thread, so nothing runs in a signal handler.
template <typename Stop>
std::thread SignalThread(Stop stop) {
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

Request ToRequest(const httplib::Request& req) {
    Request q;
    q.method = req.method;
    q.path = req.path;
    q.body = req.body;
    q.address = req.remote_addr;
    return q;
}

void Answer(const Response& r, httplib::Response& res) {
    res.status = r.status;
    for (const auto& [k, v] : r.headers) res.set_header(k, v);
    res.set_content(r.body, r.contentType);
}

int Run(const ServerOptions& o) {
    JudgeConfig judge;
    judge.game = FindGame(o);
    judge.version = FIZZ_VERSION;
    judge.limits.cpuSeconds = o.cpuLimitSeconds;
    judge.limits.wallSeconds = o.cpuLimitSeconds * 2 + 5;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    judge.limits.addressSpace = 0;  // the sanitizers' shadow memory is terabytes of address space
#endif
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
        judge.workRoot = tmp;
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

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Store> store;
    try {
        store = OpenStore(o.db);
    } catch (const std::exception& e) {
        Log("--db=" + o.db + ": " + e.what());
        return 69;
    }
    Metrics metrics;
    Workers pool(*store, judge, metrics, workers);
    if (workers > 0)
        Log("verifying with " + std::to_string(workers) + " worker(s) running " + judge.game);

    if (o.verifyOnly) {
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

    ApiConfig config;
    config.testSeed = o.testSeed;
    config.ticketLifetimeMs = o.ticketLifetimeSeconds * 1000;
    config.queueLimit = o.queueLimit;
    config.ratePerMinute = o.ratePerMinute;
    Api api(*store, metrics, config, NowMs, [&pool] { pool.Wake(); });

    httplib::Server http;
    const int threads = o.threads;
    http.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    http.set_payload_max_length(kBodyLimit);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(100);
    http.set_tcp_nodelay(true);  // headers and body go out as written, not 40 ms later
    const std::string site = FindSite(o);
    std::unique_ptr<StaticSite> files;
    if (!site.empty()) {
        try {
            files = std::make_unique<StaticSite>(site, true);
        } catch (const std::exception& e) {
            Log("--site=" + site + ": " + e.what());
            return 64;
        }
        http.Get("/play(/[^/]*)?", [&files](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/play") return res.set_redirect("/play/", 301);
            const std::string_view name = std::string_view(req.path).substr(6);
            // cpp-httplib compresses text itself, and would compress a compressed copy again.
            const bool itCompresses =
                StaticSite::TypeOf(name.empty() ? "index.html" : name).starts_with("text/");
            const StaticAnswer a =
                files->Find(name, itCompresses ? "" : req.get_header_value("Accept-Encoding"),
                            req.get_header_value("If-None-Match"));
            res.status = a.status;
            for (const auto& [header, value] : a.headers) res.set_header(header, value);
            if (itCompresses) res.set_header("Vary", "Accept-Encoding");
            if (a.body) res.set_content(*a.body, a.type);
        });
    }
    const auto handle = [&api](const httplib::Request& req, httplib::Response& res) {
        Answer(api.Handle(ToRequest(req)), res);
    };
    http.Get(".*", handle);
    http.Post(".*", handle);
    http.Put(".*", handle);
    http.Delete(".*", handle);
    http.Patch(".*", handle);
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* why = res.status == 413   ? "the request body is larger than 1 MiB"
                          : res.status == 404 ? "no such page"
                                              : "bad request";
        Answer(JsonError(res.status, why), res);
    });
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    const int port = o.port == 0 ? http.bind_to_any_port(o.host)
                                 : (http.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) {
        Log("cannot listen on " + o.host + ":" + std::to_string(o.port));
        return 69;
    }
    const std::string shown = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    Log("listening on http://" + shown + ":" + std::to_string(port) + "/" +
        (o.testSeed ? " (a test board)" : "") +
        (site.empty() ? "" : ", the web edition under /play/ from " + site));
    std::thread signals = SignalThread([&http] { http.stop(); });
    http.listen_after_bind();
    pthread_kill(signals.native_handle(), SIGTERM);  // a no-op once a signal has stopped it
    signals.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetReportName("fizzlark-server");
    ServerOptions o;
    std::string error;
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
