// SPDX-License-Identifier: MIT
// platform/realtime/realtime_machine.cpp: waits against the wall clock, shared by the window and the page.
#include "platform/realtime/realtime_machine.h"

#include <algorithm>

#include "platform/base/clock.h"

namespace platform {

void RealtimeMachine::VideoMemoryWritten() {
    ++framesWritten_;
    const auto now = static_cast<std::int64_t>(NowUs());
    const auto cost = static_cast<std::int64_t>(MachineOptions().vramCostUs);
    if (owing_) {
        owedUntilUs_ =
            std::max(owedUntilUs_, now) + cost;  // a second write begins where the first ends
    } else {
        owedUntilUs_ = realtime::WaitDeadline(pacer_, static_cast<std::uint64_t>(now),
                                              static_cast<std::uint64_t>(cost));
        owing_ = true;
    }
    realtime::NoteActivity(idle_, static_cast<std::uint64_t>(now));
}

std::int64_t RealtimeMachine::WaitDeadline(std::uint64_t durationUs) {
    const std::uint64_t now = NowUs();
    if (!owing_) return realtime::WaitDeadline(pacer_, now, durationUs);
    owing_ = false;
    // As if the write had slept to its deadline and the wait begun there: the deadline of two
    // sleeps in a row, unless the game is so far behind that it starts afresh.
    if (static_cast<std::int64_t>(now) - owedUntilUs_ >
        static_cast<std::int64_t>(realtime::kResyncUs))
        return static_cast<std::int64_t>(now + durationUs);
    return owedUntilUs_ + static_cast<std::int64_t>(durationUs);
}

bool RealtimeMachine::PayOwed() {
    if (!owing_) return false;
    owing_ = false;
    const std::int64_t deadline = owedUntilUs_;
    SleepUntil(deadline);
    realtime::WaitEnded(pacer_, deadline, NowUs());
    return true;
}

void RealtimeMachine::Elapse(std::uint64_t durationUs) { Pace(durationUs); }

void RealtimeMachine::ElapseToRetrace() {
    std::uint64_t from = NowUs();
    if (owing_ && owedUntilUs_ > static_cast<std::int64_t>(from))
        from = static_cast<std::uint64_t>(owedUntilUs_);
    owing_ = false;  // the retrace after the write's end
    const auto tick = static_cast<std::int64_t>(NextRetraceUs(from));
    SleepUntil(tick);
    const std::uint64_t wake = NowUs();
    realtime::WaitEnded(pacer_, tick, wake);
    realtime::NoteActivity(idle_, wake);
}

void RealtimeMachine::Pace(std::uint64_t durationUs) {
    const std::int64_t deadline = WaitDeadline(durationUs);
    SleepUntil(deadline);
    const std::uint64_t wake = NowUs();
    realtime::WaitEnded(pacer_, deadline, wake);
    realtime::NoteActivity(idle_, wake);
}

void RealtimeMachine::TakeInput(std::uint64_t nowUs) {
    if (PayOwed()) nowUs = NowUs();  // a key read comes after the write it follows
    Service(nowUs);
    if (const bool waiting = nowUs - idle_.lastActivityUs >= realtime::kIdleAfterUs;
        waiting != waiting_) {
        waiting_ = waiting;
        WaitingForKeys(waiting);
    }
    if (ReplayPacesReads()) {
        // A watched replay's idle reads run on to its next key, which then comes when it came.
        if (const std::uint64_t until = ReplayReadNotBeforeUs(nowUs); until != 0) {
            SleepUntil(static_cast<std::int64_t>(until));
            pacer_.lagUs = 0;
        }
    } else if (MayNap(nowUs) && realtime::ReadShouldNap(idle_, nowUs)) {
        IdleWait(nowUs);
        pacer_.lagUs = 0;  // idling owes no frame any time
    }
}

}  // namespace platform
