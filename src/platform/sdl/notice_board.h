// SPDX-License-Identifier: MIT
// platform/sdl/notice_board.h: one-line notices for the window, posted from any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include "platform/sdl/notice_overlay.h"

namespace platform::sdl {

// Any thread posts; the game thread, which alone draws the window, takes. A notice posted
// before the last one was taken replaces it: the player reads the newest.
class NoticeBoard {
public:
    // shownUs: how long it stays up. A kept notice (the board's verdict) can be posted again.
    void Post(std::string text, std::uint64_t shownUs = kNoticeShownUs, bool keep = false);
    // Posts the last kept notice again; false when there was none.
    bool Repost();
    // The newest notice posted since the last take, into text; false when there is none. One
    // atomic load when nothing was posted, so the game thread can ask at every turn.
    bool Take(std::string& text);
    bool Take(std::string& text, std::uint64_t& shownUs);

private:
    std::mutex mutex_;
    std::string pending_;
    std::uint64_t pendingUs_ = kNoticeShownUs;
    std::string kept_;
    std::uint64_t keptUs_ = kNoticeShownUs;
    std::atomic<bool> posted_{false};
};

}  // namespace platform::sdl
