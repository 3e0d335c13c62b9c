// SPDX-License-Identifier: MIT
// platform/sdl/notice_board.h: one-line notices for the window, posted from any thread.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

namespace platform::sdl {

// Any thread posts; the game thread, which alone draws the window, takes. A notice posted
// before the last one was taken replaces it: the player reads the newest.
class NoticeBoard {
public:
    void Post(std::string text);
    // The newest notice posted since the last take, into text; false when there is none. One
    // atomic load when nothing was posted, so the game thread can ask at every turn.
    bool Take(std::string& text);

private:
    std::mutex mutex_;
    std::string pending_;
    std::atomic<bool> posted_{false};
};

}  // namespace platform::sdl
