// SPDX-License-Identifier: MIT
// platform/base/clock.cpp: retrace ticks and the host's clocks.
#include "platform/base/clock.h"

#include <time.h>

namespace platform {
namespace {

std::uint64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t NextRetraceUs(std::uint64_t nowUs) {
    // The tick at or before now, then step on until strictly after it (floor rounding).
    std::uint64_t k = nowUs * kRetraceHz / 1000000;
    while (RetraceTickUs(k) <= nowUs) ++k;
    return RetraceTickUs(k);
}

std::uint64_t MonotonicNs() { return Nanoseconds(CLOCK_MONOTONIC); }
std::uint64_t RealTimeNs() { return Nanoseconds(CLOCK_REALTIME); }

}  // namespace platform
