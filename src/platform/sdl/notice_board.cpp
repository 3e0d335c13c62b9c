// SPDX-License-Identifier: MIT
// platform/sdl/notice_board.cpp: the hand-over of a notice between threads.
#include "platform/sdl/notice_board.h"

#include <utility>

namespace platform::sdl {

// Hands over the newest notice under mutex_, with posted_ as a flag Take can test without locking.
// Post and Repost fill pending_ before raising it; Take empties pending_ and lowers it under the
// same lock.
void NoticeBoard::Post(std::string text, std::uint64_t shownUs, bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keep) {
        // A copy, since text is still moved into pending_ below.
        kept_ = text;
        keptUs_ = shownUs;
    }
    pending_ = std::move(text);
    pendingUs_ = shownUs;
    posted_.store(true, std::memory_order_release);
}

bool NoticeBoard::Repost() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty()) return false;
    pending_ = kept_;
    pendingUs_ = keptUs_;
    posted_.store(true, std::memory_order_release);
    return true;
}

bool NoticeBoard::Take(std::string& text) {
    std::uint64_t shownUs = 0;
    return Take(text, shownUs);
}

bool NoticeBoard::Take(std::string& text, std::uint64_t& shownUs) {
    if (!posted_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    text = std::move(pending_);
    shownUs = pendingUs_;
    pending_.clear();
    // Relaxed suffices: posts also store under mutex_, so none can slip in between and be lost.
    posted_.store(false, std::memory_order_relaxed);
    return true;
}

}  // namespace platform::sdl
