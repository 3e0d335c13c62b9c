// SPDX-License-Identifier: MIT
// fuzz/fuzz_replay.cpp: any bytes as a replay: refused with a one-line reason, or read, written and read again the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/replay/replay_format.h"

using namespace platform::replay;

// Parses the input, checks each event's bounds, then makes a round trip through ReplayText and
// ParseReplay; a trap makes libFuzzer report the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReplayFile first;
    std::string error;
    if (!ParseReplay(text, first, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (first.events.size() > kMaxEvents) __builtin_trap();
    // The read limit depends on the version and the event's time, so it is worked out per event;
    // equality passes both tests.
    for (const Event& e : first.events)
        if (e.read > MaxReadAt(first.version, e.timeUs) || e.playUs > e.timeUs) __builtin_trap();
    const std::string written = ReplayText(first);
    ReplayFile second;
    if (!ParseReplay(written, second, error)) __builtin_trap();
    if (second.version != first.version || !(second.header == first.header) ||
        second.events != first.events || !(second.outcome == first.outcome))
        __builtin_trap();
    // Comparing the texts also catches output that differs between replays the field comparison
    // above finds equal.
    if (ReplayText(second) != written) __builtin_trap();
    return 0;
}
