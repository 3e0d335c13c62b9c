// SPDX-License-Identifier: MIT
// The server's HTTP front over raw loopback sockets: what a hostile client sends is cut, timed
// and counted, and the board keeps answering everyone else meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "server_fixture.h"

namespace servertest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A client that sends exactly the bytes a test gives, from any loopback address.
class Raw {
public:
    explicit Raw(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() {
        if (fd_ >= 0) close(fd_);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool Connected() const { return connected_; }
    // False once the server stopped taking bytes (it answered and closed, or reset).
    bool Send(const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
            const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    // What arrives until the server closes, or `ms` pass, or a whole answer's header and
    // `wantBody` bytes after it are in.
    std::string Read(int ms, bool untilClosed = false) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (poll(&p, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) continue;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got_.append(buf, static_cast<std::size_t>(n));
            if (!untilClosed && Whole()) break;
        }
        return got_;
    }
    bool Closed() const { return closed_; }
    // The status of the answer read so far, 0 for none.
    int Status() const {
        if (!got_.starts_with("HTTP/1.")) return 0;
        return std::atoi(got_.c_str() + 9);
    }

private:
    bool Whole() const {
        const std::size_t end = got_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::size_t cl = got_.find("Content-Length: ");
        const std::size_t length = cl < end ? std::stoul(got_.substr(cl + 16)) : 0;
        return got_.size() >= end + 4 + length;
    }

    int fd_ = -1;
    bool connected_ = false, closed_ = false;
    std::string got_;
};

std::string Header(const std::string& start, const std::string& more = "") {
    return start + " HTTP/1.1\r\nHost: board\r\n" + more + "\r\n";
}

// How long GET /healthz takes from a new connection, or 99 s when it is not answered in 5 s.
double HealthzSeconds(const ServerProcess& s) {
    const auto start = Clock::now();
    Raw c(s.Port());
    if (!c.Send(Header("GET /healthz"))) return 99;
    c.Read(5000);
    if (c.Status() != 200) return 99;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(ServerFront, BodiesAreCutAt1MiBAsTheyArriveChunkedOrNot) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    struct Case {
        const char* what;
        std::string header;
    };
    const Case cases[] = {
        {"chunked", Header("POST /api/v1/runs", "Transfer-Encoding: chunked\r\n")},
        {"a length over the limit", Header("POST /api/v1/runs", "Content-Length: 536870912\r\n")},
    };
    for (const Case& c : cases) {
        // 4 MiB sent, then the client holds on: the answer must come before any end of the body.
        Raw r(s.Port());
        r.Send(c.header);
        for (int i = 0; i < 64 && r.Send(chunk); ++i) {}
        r.Read(5000);
        EXPECT_EQ(r.Status(), 413) << c.what;
    }
    EXPECT_LT(HealthzSeconds(s), 5);
    // The front's own refusals are counted where the operator looks.
    EXPECT_NE(Get(s, "/metrics").text.find("{route=\"front\",code=\"413\"} 2\n"), std::string::npos)
        << Get(s, "/metrics").text;
}

TEST(ServerFront, HeadersAreBoundedInBytesAndFields) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    {
        // Megabytes of header lines, never ended: the server answers before the end.
        Raw r(s.Port());
        r.Send("GET /healthz HTTP/1.1\r\nHost: board\r\n");
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        for (int i = 0; i < 4096 && r.Send(line); ++i) {}
        r.Read(5000);
        EXPECT_EQ(r.Status(), 431);
    }
    {
        std::string many;
        for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
        Raw r(s.Port());
        r.Send(Header("GET /healthz", many));
        r.Read(5000);
        EXPECT_EQ(r.Status(), 431);
    }
    EXPECT_LT(HealthzSeconds(s), 5);
}

TEST(ServerFront, SlowAndIdleConnectionsDoNotStopTheBoardAnswering) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 100; ++i) held.push_back(std::make_unique<Raw>(s.Port()));
    for (int i = 0; i < 30; ++i) {
        held.push_back(std::make_unique<Raw>(s.Port()));
        held.back()->Send("GET /healthz HTTP/1.1\r\nHo");  // and nothing more for now
    }
    EXPECT_LT(HealthzSeconds(s), 1.0);
    Raw board(s.Port());
    board.Send(Header("GET /api/v1/boards/plain/3"));
    board.Read(5000);
    EXPECT_EQ(board.Status(), 200);
}

TEST(ServerFront, ARequestMustArriveWholeWithinItsDeadline) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    // A byte every 200 ms keeps every read short; the whole request still has 10 s.
    Raw r(s.Port());
    const std::string header = Header("GET /healthz", "X-Slow: " + std::string(200, 'a') + "\r\n");
    const auto start = Clock::now();
    bool open = true;
    for (std::size_t i = 0; open && i + 1 < header.size() && Clock::now() - start < 20s; ++i) {
        open = r.Send(header.substr(i, 1));
        r.Read(200, true);
        open = open && !r.Closed();
    }
    EXPECT_FALSE(open) << "the connection was still open after 20 s";
    EXPECT_LT(Clock::now() - start, 15s);
    EXPECT_EQ(r.Status(), 0) << "no answer to half a request";
}

TEST(ServerFront, ConnectionsAreCappedPerAddressAndIdleOnesGiveWayWhenFull) {
    ServerProcess s(
        {"--db=board.db", "--workers=0", "--max-per-address=5", "--max-connections=12"});
    std::vector<std::unique_ptr<Raw>> mine;
    for (int i = 0; i < 5; ++i) mine.push_back(std::make_unique<Raw>(s.Port(), "127.0.0.2"));
    {
        Raw sixth(s.Port(), "127.0.0.2");
        sixth.Send(Header("GET /healthz"));
        sixth.Read(5000, true);
        EXPECT_NE(sixth.Status(), 200) << "a sixth connection from one address";
        EXPECT_TRUE(sixth.Closed());
    }
    // Other addresses fill the rest; then the oldest idle connection makes room for a new one.
    for (int i = 0; i < 7; ++i)
        mine.push_back(std::make_unique<Raw>(s.Port(), i < 4 ? "127.0.0.3" : "127.0.0.4"));
    // The server takes connections in their order: once the last is answered, all are in.
    mine.back()->Send(Header("GET /healthz"));
    mine.back()->Read(5000);
    ASSERT_EQ(mine.back()->Status(), 200);
    EXPECT_LT(HealthzSeconds(s), 5);
    mine[0]->Read(5000, true);
    EXPECT_TRUE(mine[0]->Closed()) << "the oldest idle connection is the one closed";
    // A connection busy with a request is not closed for room: it gets its answer.
    mine[1]->Send(Header("GET /healthz"));
    mine[1]->Read(5000);
    EXPECT_EQ(mine[1]->Status(), 200);
    // With more than half the places taken, a kept-alive connection waits 1 s for its next
    // request, not the usual 10.
    const auto answered = Clock::now();
    mine[1]->Read(5000, true);
    EXPECT_TRUE(mine[1]->Closed());
    EXPECT_LT(Clock::now() - answered, 3s);
}

TEST(ServerFront, EveryWrongMethodGets405WithAllow) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    struct Case {
        const char* request;
        const char* allow;
    };
    const Case cases[] = {
        {"POST /healthz", "GET, HEAD"},
        {"DELETE /healthz", "GET, HEAD"},
        {"POST /metrics", "GET, HEAD"},
        {"DELETE /metrics", "GET, HEAD"},
        {"POST /", "GET, HEAD"},
        {"PUT /board.js", "GET, HEAD"},
        {"GET /api/v1/tickets", "POST"},
        {"GET /api/v1/runs", "POST"},
        {"DELETE /api/v1/runs/1", "GET, HEAD"},
        {"POST /api/v1/boards/plain/3", "GET, HEAD"},
    };
    for (const Case& c : cases) {
        Raw r(s.Port());
        r.Send(Header(c.request, "Content-Length: 0\r\n"));
        const std::string got = r.Read(5000);
        EXPECT_EQ(r.Status(), 405) << c.request << ": " << got;
        EXPECT_NE(got.find(std::string("\r\nAllow: ") + c.allow + "\r\n"), std::string::npos)
            << c.request << ": " << got;
    }
}

TEST(ServerFront, ATicketAskedForWithNoBodyAtAllIsIssued) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    Raw r(s.Port());
    r.Send(Header("POST /api/v1/tickets"));  // as curl -X POST sends it: no Content-Length
    const std::string got = r.Read(5000);
    EXPECT_EQ(r.Status(), 200) << got;
    EXPECT_NE(got.find("\"ticket\":"), std::string::npos) << got;
}

TEST(ServerFront, ARunPostedAsAFormIsReadAsJsonOrRefusedWithTheReason) {
    ServerProcess s({"--db=board.db", "--workers=0"});
    const auto post = [&](const std::string& type, const std::string& body) {
        Raw r(s.Port());
        r.Send(Header("POST /api/v1/runs", "Content-Type: " + type + "\r\nContent-Length: " +
                                               std::to_string(body.size()) + "\r\n") +
               body);
        std::string got = r.Read(5000);
        return std::make_pair(got, r.Status());
    };
    // As curl -d @run.json sends it: a form's type, the file's newlines taken out.
    const std::string json = "{\"ticket\":\"00\",\"name\":\"jo\",\"token\":\"" +
                             std::string(64, 'a') + "\",\"replay\":\"" + std::string(20000, 'a') +
                             "\"}";
    const auto [asJson, jsonStatus] = post("application/x-www-form-urlencoded", json);
    EXPECT_EQ(jsonStatus, 404) << asJson;
    EXPECT_NE(asJson.find("this server issued no such ticket"), std::string::npos) << asJson;
    const auto [form, formStatus] = post("application/x-www-form-urlencoded", "ticket=00&name=jo");
    EXPECT_EQ(formStatus, 415) << form;
    EXPECT_NE(form.find("Content-Type: application/json"), std::string::npos) << form;
}

TEST(ServerFront, APortInUseIsAnErrorAtStart) {
    ServerProcess first({"--db=first.db", "--workers=0"});
    ServerProcess second(
        {"--listen=127.0.0.1:" + std::to_string(first.Port()), "--db=second.db", "--workers=0"},
        false);
    EXPECT_EQ(second.Stop(0), 69) << second.Log();
    const std::string log = second.Log();
    EXPECT_NE(log.find("Address already in use"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(ServerFront, ATrustedProxyNamesTheClientForTheRateLimits) {
    ServerProcess s(
        {"--db=board.db", "--workers=0", "--rate-limit=2", "--trust-proxy=127.0.0.0/30"});
    const auto ticket = [&](const char* from, const std::string& forwarded) {
        Raw r(s.Port(), from);
        r.Send(Header("POST /api/v1/tickets",
                      forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n"));
        r.Read(5000);
        return r.Status();
    };
    // Behind the proxy, each player has a bucket of their own.
    EXPECT_EQ(ticket("127.0.0.1", "198.51.100.7"), 200);
    EXPECT_EQ(ticket("127.0.0.1", "198.51.100.7"), 200);
    EXPECT_EQ(ticket("127.0.0.1", "198.51.100.7"), 429);
    EXPECT_EQ(ticket("127.0.0.1", "203.0.113.9, 198.51.100.8"), 200) << "the nearest hop";
    // A client that is not the proxy cannot choose whose bucket it takes from.
    EXPECT_EQ(ticket("127.0.0.9", "198.51.100.20"), 200);
    EXPECT_EQ(ticket("127.0.0.9", "198.51.100.21"), 200);
    EXPECT_EQ(ticket("127.0.0.9", "198.51.100.22"), 429);
}

TEST(ServerFront, TheWebEditionIsServedFromItsFolderAndNothingOutsideIt) {
    fizztest::TempDir site;
    fizztest::WriteFileBytes(site.File("index.html"), "<!doctype html><title>play</title>");
    fizztest::WriteFileBytes(site.File("fizzlark.wasm"), std::string(300000, '\1'));
    fizztest::WriteFileBytes(site.File(".hidden"), "no");
    std::filesystem::create_symlink("/etc/hostname", site.File("out"));
    ServerProcess s({"--db=board.db", "--workers=0", "--site=" + site.Path()});
    struct Case {
        const char* request;
        int status;
        const char* has;
    };
    const Case cases[] = {
        {"GET /play/", 200, "Content-Type: text/html; charset=utf-8"},
        {"GET /play/index.html?replay=/api/v1/runs/1/replay", 200, "<title>play</title>"},
        {"GET /play/fizzlark.wasm", 200, "Content-Type: application/wasm"},
        {"HEAD /play/fizzlark.wasm", 200, "Content-Length: 300000"},
        {"GET /play", 301, "Location: /play/"},
        {"POST /play/index.html", 405, "Allow: GET, HEAD"},
        {"GET /play/../server.log", 404, "no such file"},
        {"GET /play/%2e%2e/server.log", 404, "no such file"},
        {"GET /play/.hidden", 404, "no such file"},
        {"GET /play/out", 404, "no such file"},
        {"GET /play/nothing.js", 404, "no such file"},
    };
    for (const Case& c : cases) {
        Raw r(s.Port());
        r.Send(Header(c.request, "Connection: close\r\n"));
        const std::string got = r.Read(5000, true);
        EXPECT_EQ(r.Status(), c.status) << c.request << ": " << got.substr(0, 300);
        EXPECT_NE(got.find(c.has), std::string::npos) << c.request << ": " << got.substr(0, 300);
        if (std::string_view(c.request).starts_with("HEAD")) {
            EXPECT_TRUE(got.ends_with("\r\n\r\n")) << "a HEAD answer has no body";
        }
    }
}

}  // namespace
}  // namespace servertest
