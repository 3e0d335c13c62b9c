// SPDX-License-Identifier: MIT
// stub_board.h: a tiny board on 127.0.0.1 for the client's tests: canned answers, and what it was sent.
#pragma once
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace board_test {

// Runs an HTTP server on a free loopback port in a thread of its own, ready to answer once the
// constructor returns. Each route passes through Call to a public Handler, which a test can
// replace; these are read without the mutex, so set one before sending the request it answers.
// Posted run bodies are kept for Posted() to copy out. The mutex guards that list and the release
// flag, and Close ends the thread.
class StubBoard {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    StubBoard() {
        server_.Post("/api/v1/tickets", [this](const httplib::Request& q, httplib::Response& r) {
            Call(tickets, q, r);
        });
        server_.Post("/api/v1/runs", [this](const httplib::Request& q, httplib::Response& r) {
            {
                // The lock ends before the handler runs, since a handler calling Hold or Posted
                // takes the same mutex. A body that is not JSON is stored as a discarded value
                // instead of throwing.
                std::lock_guard lock(mutex_);
                posted_.push_back(nlohmann::json::parse(q.body, nullptr, false));
            }
            Call(runs, q, r);
        });
        server_.Get(
            R"(/api/v1/runs/([^/]+))",
            [this](const httplib::Request& q, httplib::Response& r) { Call(status, q, r); });
        server_.Get(
            R"(/api/v1/runs/([^/]+)/replay)",
            [this](const httplib::Request& q, httplib::Response& r) { Call(replay, q, r); });
        server_.set_keep_alive_timeout(1);  // Close() waits for idle connections
        server_.set_tcp_nodelay(true);      // its header and body writes would wait on delayed ACKs
        // Binding happens before the thread starts, so the port is known to Url() by then.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop has begun would be lost
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StubBoard() { Close(); }
    StubBoard(const StubBoard&) = delete;
    StubBoard& operator=(const StubBoard&) = delete;

    void Close() {
        // Held handlers are let go first, or the join would wait for them. A second Close is
        // harmless, as the thread is no longer joinable.
        Release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }

    // Handlers block here until Release(), for answers that never come in time.
    void Hold() {
        std::unique_lock lock(mutex_);
        // released_ never goes back to false, so a Hold after Release returns at once.
        cv_.wait(lock, [&] { return released_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    std::vector<nlohmann::json> Posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    static void Json(httplib::Response& r, int code, const nlohmann::json& body) {
        r.status = code;
        r.set_content(body.dump(), "application/json");
    }

    Handler tickets = [](const httplib::Request&, httplib::Response& r) {
        Json(r, 200, {{"ticket", "t-1"}, {"seed", 4242}, {"issued", "2026-12-25T09:00:00Z"}});
    };
    Handler runs = [](const httplib::Request&, httplib::Response& r) {
        Json(r, 202, {{"id", "r1"}, {"status", "pending"}});
    };
    Handler status = [](const httplib::Request&, httplib::Response& r) {
        Json(r, 200, {{"status", "accepted"}, {"place", 3}});
    };
    Handler replay = [](const httplib::Request&, httplib::Response& r) { r.status = 404; };

private:
    void Call(const Handler& h, const httplib::Request& q, httplib::Response& r) {
        if (h) h(q, r);
    }
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::vector<nlohmann::json> posted_;
};

}  // namespace board_test
