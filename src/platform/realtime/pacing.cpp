// SPDX-License-Identifier: MIT
// platform/realtime/pacing.cpp: deadline arithmetic of the windowed machine's clock.
#include "platform/realtime/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::realtime {
namespace {
// Turns clock readings in microseconds into deadlines, timeouts and statistics. Nothing here reads
// the clock or sleeps: callers pass the time in, and what carries over between calls lives in the
// structs they own. A wait is a pair of calls, WaitDeadline before the sleep and WaitEnded after
// it, so the lateness of one wait shortens the next.
constexpr std::uint64_t kUsPerSecond = 1000000;
}  // namespace

// With a lag of 3,000, a wait of 20,000 from 1,000,000 aims at 1,017,000. The result is signed
// because the credit can exceed nowUs + durationUs.
std::int64_t WaitDeadline(const Pacer& pacer, std::uint64_t nowUs, std::uint64_t durationUs) {
    const std::uint64_t credit = pacer.lagUs > kResyncUs ? 0 : pacer.lagUs;
    return static_cast<std::int64_t>(nowUs + durationUs) - static_cast<std::int64_t>(credit);
}

void WaitEnded(Pacer& pacer, std::int64_t deadline, std::uint64_t wakeUs) {
    const std::int64_t late = static_cast<std::int64_t>(wakeUs) - deadline;
    pacer.lagUs = late > 0 ? static_cast<std::uint64_t>(late) : 0;
}

std::uint64_t NextPresentUs(const PresentClock& clock, std::uint64_t nowUs) {
    const std::uint64_t hz = clock.hz == 0 ? 60 : clock.hz;
    if (nowUs < clock.baseUs) return clock.baseUs;
    const std::uint64_t since = nowUs - clock.baseUs;
    // Deadlines are themselves rounded down, so this k can be too low and the loop steps on. At 60
    // Hz, since = 16,666 gives k = 0; deadlines 0 and 16,666 are not later, so k ends at 2
    // (33,333).
    std::uint64_t k = since * hz / kUsPerSecond;
    while (k * kUsPerSecond / hz <= since) ++k;
    return clock.baseUs + k * kUsPerSecond / hz;
}

int IdleTimeoutMs(std::uint64_t nowUs, std::uint64_t eventDueUs, std::uint64_t refreshUs) {
    std::uint64_t until = std::min({eventDueUs, refreshUs, nowUs + kIdleWakeUs});
    if (until <= nowUs) return 1;
    // Rounded up so the timeout does not fall short of the due time: 1,001 µs left gives 2 ms.
    return static_cast<int>(std::max<std::uint64_t>(1, (until - nowUs + 999) / 1000));
}

void NotePresent(PresentStats& stats, std::uint64_t nowUs, bool newGraphicsFrame) {
    // A longer gap is a still picture, not a slow present: only moving pictures are counted.
    if (stats.presents > 0 && nowUs - stats.lastUs <= kResyncUs) {
        const double interval = static_cast<double>(nowUs - stats.lastUs);
        ++stats.intervals;
        stats.sumUs += interval;
        stats.sumSquaresUs += interval * interval;
    }
    ++stats.presents;
    stats.lastUs = nowUs;
    stats.framesShown += newGraphicsFrame;
}

std::string DescribePresents(const PresentStats& stats) {
    const double n = stats.intervals > 0 ? static_cast<double>(stats.intervals) : 1.0;
    const double mean = stats.sumUs / n;
    // Mean of the squares less the square of the mean; with nearly equal intervals rounding can
    // take it below zero, where sqrt would give NaN.
    const double spread = std::sqrt(std::max(0.0, stats.sumSquaresUs / n - mean * mean));
    const double share = stats.gameFrames > 0 ? 100.0 * static_cast<double>(stats.framesShown) /
                                                    static_cast<double>(stats.gameFrames)
                                              : 0.0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "presents %llu, interval mean %.3f ms, spread %.3f ms, game frames shown %llu of "
                  "%llu (%.1f %%)",
                  static_cast<unsigned long long>(stats.presents), mean / 1000, spread / 1000,
                  static_cast<unsigned long long>(stats.framesShown),
                  static_cast<unsigned long long>(stats.gameFrames), share);
    return line;
}

void NoteActivity(PollIdle& idle, std::uint64_t nowUs) {
    idle.lastActivityUs = nowUs;
    idle.readsSinceNap = 0;
}

bool ReadShouldNap(PollIdle& idle, std::uint64_t nowUs) {
    // The read after 64 counted ones is the first that can nap, and it starts the count again.
    if (nowUs >= idle.lastActivityUs + kIdleAfterUs && idle.readsSinceNap >= kReadsPerNap) {
        idle.readsSinceNap = 0;
        return true;
    }
    ++idle.readsSinceNap;
    return false;
}

}  // namespace platform::realtime
