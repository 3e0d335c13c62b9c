// SPDX-License-Identifier: MIT
// platform/sdl/notice_board.cpp: the hand-over of a notice between threads.
#include "platform/sdl/notice_board.h"

#include <utility>

namespace platform::sdl {

void NoticeBoard::Post(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(text);
    posted_.store(true, std::memory_order_release);
}

bool NoticeBoard::Take(std::string& text) {
    if (!posted_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    text = std::move(pending_);
    pending_.clear();
    posted_.store(false, std::memory_order_relaxed);
    return true;
}

}  // namespace platform::sdl
