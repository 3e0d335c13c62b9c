// SPDX-License-Identifier: MIT
// platform/board/http_transfer.cpp: libcurl's multi interface, polled so that a stop is seen at once.
#include "platform/board/http_transfer.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::board {
namespace {

// Runs one HTTP request at a time on the caller's thread, through a curl multi handle that lives
// as long as its HttpTransfer. Perform sets up an easy handle, then loops over driving it, reading
// its messages and polling, and sorts the outcome into an HttpResponse. Stop shares one atomic
// flag with that loop and with the Progress callback. Nothing resets the flag, so a stopped object
// refuses every later request.
constexpr long kConnectTimeoutMs = 5000;
constexpr int kPollMs = 1000;  // curl wakes it sooner for its own timeouts, and Stop() at once

// Shared by Perform and Write for one transfer; tooLarge lets Perform tell its own size limit from
// other write errors.
struct Sink {
    std::string* body = nullptr;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never grows past the limit: with 1000 bytes held and a
    // limit of 1024, a block of 25 is refused whole.
    if (sink.body->size() + n > sink.maxBytes) {
        sink.tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    sink.body->append(data, n);
    return n;
}

// A result other than 0 makes curl abort, which ends a transfer while curl_multi_perform is still
// at work on it.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

void StartHttp() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpTransfer::HttpTransfer() {
    StartHttp();
    multi_ = curl_multi_init();
}

HttpTransfer::~HttpTransfer() {
    if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpTransfer::Stop() {
    // The flag goes first: a loop woken before it was set could find nothing to do and poll again.
    stop_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

HttpResponse HttpTransfer::Perform(const HttpRequest& request) {
    HttpResponse response;
    if (stop_) {
        response.stopped = true;
        response.error = "stopped";
        return response;
    }
    CURLM* multi = static_cast<CURLM*>(multi_);
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr) {
        if (easy != nullptr) curl_easy_cleanup(easy);
        response.error = "cannot start a transfer";
        return response;
    }
    Sink sink{&response.body, request.maxBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name look-ups
    // The shorter limit wins: a request of 2000 ms gets 2000 to connect, one of 30000 gets 5000.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(kConnectTimeoutMs, request.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Curl calls the progress function only when this is switched off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &stop_);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "fizzlark");
    // Refuses early when the server announces its length; Write holds the limit when it does not.
    if (request.maxBytes > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.maxBytes));
    if (request.post) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Curl keeps this pointer without copying, so request.body must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else {
        // A board may move its files; never off http and https, never in a loop.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }

    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Messages are read before the stop flag, so an exchange that has already finished still
        // counts as answered.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (stop_) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    // An HTTP error such as 404 also lands here, since curl counts it as a completed transfer;
    // callers must look at the status.
    if (result == CURLE_OK) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        curl_off_t retry = -1;
        if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry > 0)
            response.retryAfterS = static_cast<long>(retry);
    } else if (stop_) {
        // Tested ahead of the other failures, because a stop shows up as an aborted transfer and
        // would otherwise be reported as a curl error.
        response.stopped = true;
        response.error = "stopped";
    } else if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.tooLarge = true;
        response.error =
            "the answer is larger than " + std::to_string(request.maxBytes >> 10) + " KiB";
    } else {
        response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        response.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    }
    // The easy handle leaves the multi handle before it is cleaned up, and the header list is
    // freed last because the easy handle refers to it.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return response;
}

}  // namespace platform::board
