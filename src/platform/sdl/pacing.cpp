// platform/sdl/pacing.cpp: deadline arithmetic of the windowed machine's clock.
#include "platform/sdl/pacing.h"

namespace platform::sdl {
namespace {
constexpr std::uint64_t kUsPerSecond = 1000000;
constexpr std::uint64_t kRetraceHz = 70;
}  // namespace

std::int64_t WaitDeadline(const Pacer& pacer, std::uint64_t nowUs, std::uint64_t durationUs) {
    // With 3,000 us of lag, a 10,000 us wait starting at 50,000 aims at 57,000; lag above
    // kResyncUs is forgiven.
    const std::uint64_t credit = pacer.lagUs > kResyncUs ? 0 : pacer.lagUs;
    return static_cast<std::int64_t>(nowUs + durationUs) - static_cast<std::int64_t>(credit);
}

void WaitEnded(Pacer& pacer, std::int64_t deadline, std::uint64_t wakeUs) {
    // The deadline already holds the old credit, so this lag replaces it instead of adding up.
    const std::int64_t late = static_cast<std::int64_t>(wakeUs) - deadline;
    pacer.lagUs = late > 0 ? static_cast<std::uint64_t>(late) : 0;
}

std::uint64_t RetraceTickUs(std::uint64_t k) { return k * kUsPerSecond / kRetraceHz; }

std::uint64_t NextRetraceUs(std::uint64_t nowUs) {
    // Rounds down, so the loop steps on: at 14,285 k starts at 0, passes tick 1 (14,285) and
    // returns 28,571.
    std::uint64_t k = nowUs * kRetraceHz / kUsPerSecond;
    while (RetraceTickUs(k) <= nowUs) ++k;
    return RetraceTickUs(k);
}

void NoteActivity(PollIdle& idle, std::uint64_t nowUs) {
    idle.lastActivityUs = nowUs;
    idle.readsSinceNap = 0;
}

bool ReadShouldNap(PollIdle& idle, std::uint64_t nowUs) {
    if (nowUs >= idle.lastActivityUs + kIdleAfterUs && idle.readsSinceNap >= kReadsPerNap) {
        // Only the count restarts: while idle lasts, 64 more reads return false before the next
        // nap.
        idle.readsSinceNap = 0;
        return true;
    }
    ++idle.readsSinceNap;
    return false;
}

}  // namespace platform::sdl
