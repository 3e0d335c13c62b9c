// SPDX-License-Identifier: MIT
// platform/realtime/pacing.h: real-time waits that aim at deadlines, presents on the display's grid, idle polling.
#pragma once
#include <cstdint>
#include <string>

namespace platform::realtime {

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

// Presents on the display's grid: deadline k is baseUs + k * 1,000,000 / hz, so a late wake-up
// never moves the ones after it and the rate does not drift.
struct PresentClock {
    std::uint64_t baseUs = 0;
    unsigned hz = 60;
};

// The first deadline strictly after nowUs.
std::uint64_t NextPresentUs(const PresentClock& clock, std::uint64_t nowUs);

// Key reads with no wait, retrace wait or video-memory write in between: after a whole
// millisecond of that the poller sleeps on its event sources, once per burst of reads, so a
// polling prompt idles.
struct PollIdle {
    std::uint64_t lastActivityUs = 0;  // last wait, retrace wait or video-memory write
    unsigned readsSinceNap = 0;
};

constexpr std::uint64_t kIdleAfterUs = 1000;
constexpr unsigned kReadsPerNap = 64;  // more than one pass over every key a prompt reads

void NoteActivity(PollIdle& idle, std::uint64_t nowUs);
// Counts one key read at nowUs; true when it should sleep first.
bool ReadShouldNap(PollIdle& idle, std::uint64_t nowUs);

// The longest sleep of a polling read: a quit signal is noticed at least this soon.
constexpr std::uint64_t kIdleWakeUs = 50000;
constexpr std::uint64_t kNoDeadline = ~std::uint64_t{0};

// How long, in whole milliseconds (at least 1), a polling read may sleep on the event queue:
// until the next script event or --max-time (eventDueUs), until the next refresh when the
// display has something new to show (refreshUs, else kNoDeadline), at most kIdleWakeUs.
int IdleTimeoutMs(std::uint64_t nowUs, std::uint64_t eventDueUs, std::uint64_t refreshUs);

// What the window showed: the interval between presents and how many game frames made it.
struct PresentStats {
    std::uint64_t presents = 0, lastUs = 0;
    std::uint64_t intervals = 0;         // between presents at most kResyncUs apart
    double sumUs = 0, sumSquaresUs = 0;  // of those intervals
    std::uint64_t gameFrames = 0;        // whole-screen writes into video memory
    std::uint64_t framesShown = 0;       // presents that showed a new picture in graphics mode
};

void NotePresent(PresentStats& stats, std::uint64_t nowUs, bool newGraphicsFrame);
// "presents N, interval mean M ms, spread S ms, game frames shown F of G (P %)"
std::string DescribePresents(const PresentStats& stats);

}  // namespace platform::realtime
