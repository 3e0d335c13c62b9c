// platform/sdl/pacing.h: real-time waits that aim at deadlines, the 70 Hz retrace, idle polling.
#pragma once
#include <cstdint>

namespace platform::sdl {

// How late the last wait came back behind its deadline; the next wait makes up for it, so
// oversleeping does not add up from frame to frame.
struct Pacer {
    std::uint64_t lagUs = 0;
};

constexpr std::uint64_t kResyncUs = 100000;  // further behind than this: start afresh

// The wall-clock deadline for a wait of durationUs that starts at nowUs (may lie before nowUs).
std::int64_t WaitDeadline(const Pacer& pacer, std::uint64_t nowUs, std::uint64_t durationUs);
// The wait aimed at deadline came back at wakeUs.
void WaitEnded(Pacer& pacer, std::int64_t deadline, std::uint64_t wakeUs);

// Time of retrace tick k: floor(k * 1,000,000 / 70).
std::uint64_t RetraceTickUs(std::uint64_t k);
// The first tick strictly after nowUs.
std::uint64_t NextRetraceUs(std::uint64_t nowUs);

// Key reads with no wait, retrace wait or video-memory write in between: after a whole
// millisecond of that the poller naps, one nap per burst of reads, so a polling prompt idles.
struct PollIdle {
    std::uint64_t lastActivityUs = 0;  // last wait, retrace wait or video-memory write
    unsigned readsSinceNap = 0;
};

constexpr std::uint64_t kIdleAfterUs = 1000;
constexpr std::uint64_t kNapUs = 1000;
constexpr unsigned kReadsPerNap = 64;  // more than one pass over every key a prompt reads

void NoteActivity(PollIdle& idle, std::uint64_t nowUs);
// Counts one key read at nowUs; true when it should nap first.
bool ReadShouldNap(PollIdle& idle, std::uint64_t nowUs);

}  // namespace platform::sdl
