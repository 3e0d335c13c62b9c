// SPDX-License-Identifier: MIT
// platform/board/http_transfer.h: one HTTP request over libcurl, bounded in time and size, that a stop ends at once.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

namespace platform::board {

struct HttpRequest {
    bool post = false;  // POST with a JSON body, else GET
    std::string url;
    std::string body;
    long timeoutMs = 10000;           // the whole exchange
    std::size_t maxBytes = 1u << 20;  // of the answer's body
};

struct HttpResponse {
    long status = 0;  // 0: no answer at all
    std::string body;
    std::string error;      // why there is no answer, or why the body was cut off
    long retryAfterS = -1;  // the server's Retry-After, when it gave one in seconds
    bool stopped = false;   // Stop() ended it
    bool tooLarge = false;  // the body went past maxBytes
    bool timedOut = false;
};

// One transfer at a time, from one thread; Stop() may come from any thread and ends the current
// transfer and every later one without waiting on the network.
class HttpTransfer {
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    HttpResponse Perform(const HttpRequest& request);
    void Stop();
    bool Stopped() const { return stop_.load(); }

private:
    void* multi_ = nullptr;  // CURLM, woken by Stop()
    std::atomic<bool> stop_{false};
};

// libcurl's own start-up, once per process, before any thread uses it.
void StartHttp();

}  // namespace platform::board
