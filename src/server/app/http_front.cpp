// SPDX-License-Identifier: MIT
// server/app/http_front.cpp: the board's HTTP/1.1 front: connections, limits and the web edition's
// files, on one Asio event loop; the API answers each whole request.
#include "server/app/http_front.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// What a refused connection is told before it is closed, when its socket will take it at once.
constexpr std::string_view kTooMany =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: "
    "54\r\nRetry-After: 5\r\nConnection: close\r\n\r\n{\"error\":\"too many connections; try again "
    "shortly\"}\n";
// After an answer that ends the connection, what the client still sends is read and dropped for
// a moment, so it sees the answer rather than a reset.
constexpr auto kLinger = std::chrono::seconds(2);
// 8 MiB, counted over the whole drain.
constexpr std::size_t kLingerBytes = 8 << 20;

class Session;

// What every connection shares: the settings, the API, and the counts behind the limits.
struct Shared {
    FrontConfig config;
    // Called on whichever loop thread reads the request, so with several threads it must bear
    // concurrent calls.
    RequestHandler handler;
    std::mutex mutex;
    std::atomic<std::size_t> total = 0;  // written under the mutex, read without it
    // Open connections by peer address, proxies left out. An entry goes when its count falls to
    // zero, so the map holds present peers only.
    std::unordered_map<std::string, std::size_t> perAddress;
    // Connections waiting for a request, oldest first: the first to go when all places are taken.
    std::list<std::weak_ptr<Session>> idle;

    // True from half the places on: with maxConnections 100, at 50. Read without the mutex, so it
    // steers timeouts and buffers, while Admit decides on places under the lock.
    bool Busy() const { return total * 2 >= config.maxConnections; }
    void Refused(int status) const {
        if (config.refused) config.refused(status);
    }
};

// Shared because an asynchronous write only refers to its message: the completion handler holds a
// copy until the bytes are out.
template <typename Body>
using Answer = std::shared_ptr<http::response<Body>>;

// One connection, going round Wait, ReadHeader, ReadBody, OnRequest and Write, then back to Wait
// or to its end. Each pending operation holds a shared pointer to the session, so it is destroyed
// once the last handler is gone. Its handlers run on the strand its socket was made with, so its
// own fields need no lock; the idle pair, which other connections touch, does.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Admit has already counted this connection; the destructor takes the count back. The buffer's
    // limit leaves 64 KiB beyond the largest header for body bytes that arrive with it.
    Session(tcp::socket socket, Shared& shared, std::string peer, bool proxy)
        : stream_(std::move(socket)),
          timer_(stream_.get_executor()),
          buffer_(shared.config.headerBytes + 64 * 1024),
          shared_(shared),
          peer_(std::move(peer)),
          proxy_(proxy) {}

    // Runs when the last handler lets go, and takes the shared mutex: nobody may drop what could
    // be the last reference while holding it.
    ~Session() {
        std::lock_guard lock(shared_.mutex);
        if (idle_) shared_.idle.erase(idleAt_);
        --shared_.total;
        if (!proxy_) {
            const auto it = shared_.perAddress.find(peer_);
            if (it != shared_.perAddress.end() && --it->second == 0) shared_.perAddress.erase(it);
        }
    }

    void Start() {
        // Apart from the constructor, because shared_from_this works only once a shared pointer
        // owns the session. The dispatch moves the work from the accepting thread's handler to the
        // session's strand.
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Wait(); });
    }

    // From another connection's thread: makes room by ending this idle one.
    void Evict() {
        // The socket and timer belong to this session's strand, so the closing is posted there.
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
    }

    // Called with the shared mutex held, when the session was taken off the idle list.
    void TakenOffIdle() { idle_ = false; }

private:
    const FrontConfig& Config() const { return shared_.config; }

    void SetIdle(bool idle) {
        std::lock_guard lock(shared_.mutex);
        // Also covers an evicted session: Admit has erased its entry and cleared idle_, so idleAt_
        // is no longer valid and must not be erased again.
        if (idle == idle_) return;
        // Added at the end, so the front has waited longest. The weak pointer keeps the list from
        // holding a finished session alive.
        if (idle) idleAt_ = shared_.idle.insert(shared_.idle.end(), weak_from_this());
        else shared_.idle.erase(idleAt_);
        idle_ = idle;
    }

    // Between requests the connection waits until its socket has something to read; once many
    // are open, it holds no buffer meanwhile.
    void Wait() {
        // A client may send its next request before the last answer; those bytes are already in
        // the buffer, and waiting on the socket for them could last until the timeout.
        if (buffer_.size() > 0) return ReadHeader();
        const bool busy = shared_.Busy();
        if (busy) buffer_.shrink_to_fit();
        SetIdle(true);
        // The stream's own deadline covers operations made through the stream, not the wait on the
        // bare socket below, so a separate timer ends that one.
        timer_.expires_after(busy ? Config().busyIdleTimeout : Config().idleTimeout);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Close();
        });
        // Waits for readiness without reading, so no buffer space is needed yet. A client's
        // closing also ends the wait; the header read then reports end_of_stream.
        stream_.socket().async_wait(tcp::socket::wait_read,
                                    [self = shared_from_this()](beast::error_code ec) {
                                        self->timer_.cancel();
                                        // Off the list before reading starts, so Admit does not
                                        // pick a connection that has begun a request.
                                        self->SetIdle(false);
                                        if (ec) return self->Close();
                                        self->ReadHeader();
                                    });
    }

    void ReadHeader() {
        // A parser takes a single message, so each request gets a new one. The buffer stays, with
        // whatever followed the previous request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(Config().headerBytes));
        parser_->body_limit(Config().bodyLimit);
        stream_.expires_after(Config().requestDeadline);  // for the header and the body together
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return Refuse(ec);
        const auto& req = parser_->get();
        if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > Config().headerFields)
            return Fail(431, "the request has more than " + std::to_string(Config().headerFields) +
                                 " header fields");
        // A declared length is judged before the client is told to go on. A chunked body declares
        // none; the parser's body_limit stops it while it is read.
        if (const auto length = parser_->content_length(); length && *length > Config().bodyLimit)
            return Fail(413, "the request body is larger than 1 MiB");
        // Such a client holds its body back until it gets this interim answer. The body is read
        // after the write has ended, still under the deadline set in ReadHeader.
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                  if (e) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done()) return OnRequest({});  // a request without a body is whole
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->OnRequest(ec);
                         });
    }

    void Refuse(beast::error_code ec) {
        // The two limits can still be answered, as the connection is open; the errors further down
        // mostly leave nobody to answer.
        if (ec == http::error::header_limit)
            return Fail(431, "the request's header is larger than " +
                                 std::to_string(Config().headerBytes / 1024) + " KiB");
        if (ec == http::error::body_limit)
            return Fail(413, "the request body is larger than 1 MiB");
        // A deadline passed (the stream is closed already), the client left, or the server stops.
        if (ec == beast::error::timeout) shared_.Refused(408);
        // end_of_stream is the ordinary end of a kept connection, closed by the client between
        // requests. A timeout is reported as 408 through the callback, but no answer is sent.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
            ec == http::error::partial_message || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
            return Close();
        Fail(400, "bad request");
    }

    void OnRequest(beast::error_code ec) {
        if (ec) return Refuse(ec);
        auto& req = parser_->get();
        const std::string_view target(req.target().data(), req.target().size());
        // Takes a path only: a target such as * or a full URL gets 400.
        if (target.empty() || target[0] != '/') return Fail(400, "bad request target");
        Request q;
        q.method = std::string(req.method_string());
        // "/play/?a=1" gives "/play/"; without a question mark find returns npos and the whole
        // target is taken.
        q.path = std::string(target.substr(0, target.find('?')));
        q.body = std::move(req.body());
        q.contentType = std::string(req[http::field::content_type]);
        std::string forwarded;
        // The header is read from configured proxies only; for other peers forwarded stays empty.
        // Repeated fields are joined in their order: "a" and "b, c" become "a,b, c".
        if (proxy_)
            for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
                if (!forwarded.empty()) forwarded += ',';
                forwarded.append(it->value().data(), it->value().size());
            }
        q.address = ClientAddress(Config().proxies, peer_, forwarded);
        // These three outlive the parser because the answer is built after it is gone.
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        head_ = req.method() == http::verb::head;
        const std::string acceptEncoding(req[http::field::accept_encoding]);
        const std::string ifNoneMatch(req[http::field::if_none_match]);
        // req and target refer into the parser and end here; what is needed later was copied or
        // moved out above.
        parser_.reset();

        const StaticSite* site = Config().site;
        // The slash matters: "/playground" is not the site's and goes to the handler.
        if (site != nullptr && (q.path == "/play" || q.path.starts_with("/play/")))
            return ServeSite(q, *site, acceptEncoding, ifNoneMatch);
        // The handler runs to its end on this loop thread, which serves no other connection
        // meanwhile.
        Send(shared_.handler(q), false);
    }

    void ServeSite(const Request& q, const StaticSite& site, std::string_view acceptEncoding,
                   std::string_view ifNoneMatch) {
        if (q.method != "GET" && q.method != "HEAD") {
            Response r = JsonError(405, "the web edition is read with GET");
            r.headers.push_back({"Allow", "GET, HEAD"});
            return Send(std::move(r), false);
        }
        // Relative links resolve against the last slash, so the page must be opened as "/play/"
        // for them to stay below it.
        if (q.path == "/play") {
            Response r;
            r.status = 301;
            r.headers.push_back({"Location", "/play/"});
            return Send(std::move(r), false);
        }
        // Six characters are the length of "/play/": "/play/a.js" asks for "a.js", and "/play/"
        // for the empty name.
        const StaticAnswer a =
            site.Find(std::string_view(q.path).substr(6), acceptEncoding, ifNoneMatch);
        if (a.status == 404) return Send(JsonError(404, "no such file"), false);
        const auto status = static_cast<http::status>(a.status);
        const std::size_t size = a.body != nullptr ? a.body->size() : 0;
        // HEAD, and answers without a body such as 304, send headers alone. A 200 to HEAD still
        // gives the length that GET would send.
        if (head_ || a.body == nullptr) {
            auto res = std::make_shared<http::response<http::empty_body>>(status, version_);
            for (const auto& [name, value] : a.headers) res->set(name, value);
            if (a.status == 200) {
                res->set(http::field::content_type, a.type);
                res->content_length(size);
            }
            return Write(res, false);
        }
        // The site's bytes live as long as the server: sent from where they are, not copied.
        auto res = std::make_shared<http::response<http::span_body<const char>>>(status, version_);
        for (const auto& [name, value] : a.headers) res->set(name, value);
        res->set(http::field::content_type, a.type);
        res->body() = http::span_body<const char>::value_type(a.body->data(), size);
        res->prepare_payload();
        Write(res, false);
    }

    // An answer that ends the connection: the request could not be read whole.
    void Fail(int status, const std::string& reason) {
        shared_.Refused(status);
        keepAlive_ = false;
        // When the request failed before OnRequest, head_ still tells of the previous request on
        // this connection and would suppress the error's body.
        head_ = false;
        // The version is known only once the header is whole; until then 11, which stands for
        // HTTP/1.1, is used. It must be read before the parser is reset.
        version_ = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
        parser_.reset();
        Send(JsonError(status, reason), true);
    }

    void Send(Response r, bool close) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(r.status), version_);
        res->set(http::field::content_type, r.contentType);
        for (const auto& [name, value] : r.headers) res->set(name, value);
        if (!head_) {
            res->body() = std::move(r.body);
            // HEAD gets the length the body would have had, without the body. 204 and 304 have no
            // body to describe, so no length is set.
            res->prepare_payload();
        } else if (r.status != 204 && r.status != 304) {
            res->content_length(r.body.size());
        }
        Write(res, close);
    }

    template <typename Body>
    void Write(Answer<Body> res, bool close) {
        res->set("X-Content-Type-Options", "nosniff");
        res->keep_alive(keepAlive_ && !close);
        // Replaces the request's deadline, so time spent reading and in the handler does not
        // shorten the time for sending.
        stream_.expires_after(Config().writeDeadline);
        http::async_write(
            stream_, *res,
            [self = shared_from_this(), res, close](beast::error_code ec, std::size_t) {
                if (ec) return self->Close();
                if (close) return self->Linger();
                // True when the connection's end must follow the message, as when keep-alive is
                // off. The order matters: a failed request has keep-alive off too, but must linger
                // first.
                if (res->need_eof()) return self->Shutdown();
                self->Wait();
            });
    }

    void Shutdown() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        Close();
    }

    void Linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        // Set once for the whole drain and not renewed by Drain, so a client that keeps sending
        // cannot stretch it past two seconds.
        stream_.expires_after(kLinger);
        drain_ = std::make_unique<std::array<char, 4096>>();
        Drain();
    }

    void Drain() {
        stream_.async_read_some(asio::buffer(*drain_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    // The client's own closing and the deadline both arrive as an
                                    // error, so each ends the drain here. The byte limit may be
                                    // passed by at most one read of 4096.
                                    if (ec || self->drained_ > kLingerBytes) return self->Close();
                                    self->Drain();
                                });
    }

    // Closing makes the pending operations finish with an error, and their handlers then drop
    // their references to the session. It may run twice, as after an eviction, when the aborted
    // wait closes again; the error is ignored for that.
    void Close() {
        beast::error_code ec;
        timer_.cancel();
        stream_.socket().close(ec);
    }

    beast::tcp_stream stream_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Shared& shared_;
    const std::string peer_;
    const bool proxy_;
    bool idle_ = false;  // guarded by the shared mutex, as is idleAt_
    // Valid only while idle_ is true.
    std::list<std::weak_ptr<Session>>::iterator idleAt_;
    bool keepAlive_ = false, head_ = false;
    unsigned version_ = 11;
    std::unique_ptr<std::array<char, 4096>> drain_;  // only while lingering
    std::size_t drained_ = 0;
};

}  // namespace

struct HttpFront::State {
    // Declared before ioc and so destroyed after it: handlers left in the loop may own the last
    // reference to a session, whose destructor still uses these counts.
    Shared shared;
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    asio::steady_timer retry{ioc};

    void Accept() {
        // Each socket gets a strand of its own, so one connection's handlers do not overlap while
        // different connections run in parallel. A single accept is pending at a time; the handler
        // starts the next.
        acceptor.async_accept(asio::make_strand(ioc),
                              [this](beast::error_code ec, tcp::socket socket) {
                                  if (ec == asio::error::operation_aborted || !acceptor.is_open())
                                      return;
                                  if (ec) {  // out of descriptors, say: breathe, then go on
                                      retry.expires_after(std::chrono::milliseconds(50));
                                      retry.async_wait([this](beast::error_code e) {
                                          if (!e) Accept();
                                      });
                                      return;
                                  }
                                  Admit(std::move(socket));
                                  // The rest of the listen queue at once: a connection that
                                  // waits its turn behind every busy one would wait long.
                                  for (int i = 0; i < 1024; ++i) {
                                      tcp::socket more(asio::make_strand(ioc));
                                      // Listen made the acceptor non-blocking, so an empty queue
                                      // returns an error and ends the loop instead of holding the
                                      // thread. The limit of 1024 gives the loop its turn during a
                                      // long rush.
                                      acceptor.accept(more, ec);
                                      if (ec) break;
                                      Admit(std::move(more));
                                  }
                                  Accept();
                              });
    }

    void Admit(tcp::socket socket) {
        beast::error_code ec;
        // Fails when the client has already gone; the socket is then closed by its destructor, and
        // nothing has been counted yet.
        asio::ip::address address = socket.remote_endpoint(ec).address();
        if (ec) return;
        // A socket that serves both families shows an IPv4 client as a mapped IPv6 address.
        // Unwrapped, it has one spelling for the limit and the proxy list.
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        std::string peer = address.to_string();
        const bool proxy = shared.config.proxies.Contains(peer);
        // Outlives the lock's scope below on purpose: if this becomes the last reference, the
        // session's destructor locks the same mutex and would deadlock inside it.
        std::shared_ptr<Session> evicted;
        bool admitted = true;
        {
            // Checking and counting under one lock keeps two threads from both taking the last
            // place.
            std::lock_guard lock(shared.mutex);
            // count comes first because operator[] would add an entry for an address that may then
            // be refused. An address at its own limit is turned away before anyone is evicted for
            // it.
            if (!proxy && shared.perAddress.count(peer) != 0 &&
                shared.perAddress[peer] >= shared.config.maxPerAddress)
                admitted = false;
            if (admitted && shared.total >= shared.config.maxConnections) {
                // An entry whose session is going already is left for its destructor to take.
                for (auto it = shared.idle.begin(); it != shared.idle.end() && !evicted; ++it)
                    if ((evicted = it->lock())) {
                        evicted->TakenOffIdle();
                        shared.idle.erase(it);
                        break;
                    }
                admitted = evicted != nullptr;
            }
            if (admitted) {
                // An evicted session is counted until it is destroyed, so with a limit of 100 the
                // total may stand at 101 for a moment.
                ++shared.total;
                if (!proxy) ++shared.perAddress[peer];
            }
        }
        if (evicted) evicted->Evict();
        if (!admitted) {
            shared.Refused(503);
            // A client that does not read must not hold up accepting, so the message is tried once
            // without blocking, and a short or failed write is ignored.
            socket.non_blocking(true, ec);
            socket.write_some(asio::buffer(kTooMany.data(), kTooMany.size()), ec);
            socket.close(ec);
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);  // answers go out as written
        std::make_shared<Session>(std::move(socket), shared, std::move(peer), proxy)->Start();
    }
};

HttpFront::HttpFront(FrontConfig config, RequestHandler handler) : state_(new State) {
    state_->shared.config = std::move(config);
    state_->shared.handler = std::move(handler);
}

HttpFront::~HttpFront() = default;

// Must succeed before Run, which accepts on the socket opened here. On failure error holds the
// reason and the acceptor is closed.
bool HttpFront::Listen(std::string& error) {
    const FrontConfig& c = state_->shared.config;
    // An IPv6 host has colons of its own; the brackets set it apart from the port.
    const std::string shown =
        (c.host.find(':') != std::string::npos ? "[" + c.host + "]" : c.host) + ":" +
        std::to_string(c.port);
    beast::error_code ec;
    tcp::resolver resolver(state_->ioc);
    const auto found =
        resolver.resolve(c.host, std::to_string(c.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = "cannot listen on " + shown + ": " + (ec ? ec.message() : "no such address");
        return false;
    }
    // Only the first address found is used: a name with both an IPv4 and an IPv6 address listens
    // on whichever came first.
    const tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor& a = state_->acceptor;
    // SO_REUSEADDR lets a restart bind while old connections linger in TIME_WAIT; on Linux it
    // never lets a second server listen on a port that one already listens on.
    a.open(at.protocol(), ec);
    // Each step runs only if those before it succeeded, so ec keeps the first failure.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) a.non_blocking(true, ec);
    if (ec) {
        error = "cannot listen on " + shown + ": " + ec.message();
        beast::error_code ignored;
        a.close(ignored);
        return false;
    }
    return true;
}

// Asks the socket rather than the settings, so a configured port 0 gives the one the system chose.
// Without an open socket the result is 0.
int HttpFront::Port() const {
    beast::error_code ec;
    return state_->acceptor.local_endpoint(ec).port();
}

// Blocks until the loop stops. The calling thread takes part, so threads = 4 starts three more,
// and 1 or less starts none. Accepting begins first because a loop without work returns at once.
void HttpFront::Run() {
    state_->Accept();
    std::vector<std::thread> more;
    for (int i = 1; i < state_->shared.config.threads; ++i)
        more.emplace_back([this] { state_->ioc.run(); });
    state_->ioc.run();
    for (std::thread& t : more) t.join();
}

// Makes every running loop return soon without finishing the pending handlers; Run then joins its
// threads. Open sessions end when the state is destroyed.
void HttpFront::Stop() { state_->ioc.stop(); }

}  // namespace server
