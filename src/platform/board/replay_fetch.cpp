// SPDX-License-Identifier: MIT
// platform/board/replay_fetch.cpp: fetching a replay over HTTP, bounded in size and time.
#include "platform/board/replay_fetch.h"

#include "platform/board/board_api.h"
#include "platform/board/http_transfer.h"
#include "platform/config/http_address.h"

namespace platform::board {

// Checks the address, makes one GET through its own HttpTransfer and turns each kind of failure
// into a one-line reason, writing text only on success.
bool FetchReplay(const std::string& url, std::string& text, std::string& error, long timeoutMs) {
    if (!IsHttpAddress(url)) {
        error = "only http:// and https:// addresses can be fetched";
        return false;
    }
    HttpTransfer http;
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.maxBytes = kMaxFetchedReplayBytes;
    HttpResponse r = http.Perform(request);
    // Comes before the status test: a transfer cut off for its size leaves the status at 0 and
    // would get the vaguer reason below.
    if (r.tooLarge) {
        error = "larger than 1 MiB, too large for a replay";
        return false;
    }
    if (r.status == 0) {
        error = "cannot be fetched: " + r.error;
        return false;
    }
    if (r.status != 200) {
        error = "cannot be fetched: " + ErrorReason(r.status, r.body);
        return false;
    }
    text = std::move(r.body);
    return true;
}

}  // namespace platform::board
