// SPDX-License-Identifier: MIT
// platform/board/replay_fetch.h: a replay from a board, fetched before the run starts.
#pragma once
#include <cstddef>
#include <string>

namespace platform::board {

inline constexpr std::size_t kMaxFetchedReplayBytes = 1u << 20;

// GET url (http or https, at most 1 MiB, within timeoutMs). False with a one-line reason.
bool FetchReplay(const std::string& url, std::string& text, std::string& error,
                 long timeoutMs = 10000);

}  // namespace platform::board
