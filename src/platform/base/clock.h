// SPDX-License-Identifier: MIT
// platform/base/clock.h: the time base every machine shares: the 70 Hz retrace, and the host's
// clocks in nanoseconds.
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint64_t kRetraceHz = 70;

// Time of retrace tick k: floor(k * 1,000,000 / 70).
constexpr std::uint64_t RetraceTickUs(std::uint64_t k) { return k * 1000000 / kRetraceHz; }
// The first tick strictly after nowUs.
std::uint64_t NextRetraceUs(std::uint64_t nowUs);

std::uint64_t MonotonicNs();  // for measuring: never steps back
std::uint64_t RealTimeNs();   // the wall clock: seeds and names that differ from run to run

}  // namespace platform
