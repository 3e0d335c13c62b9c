// SPDX-License-Identifier: MIT
// platform/realtime/realtime_machine.cpp: waits against the wall clock, shared by the window and the page.
#include "platform/realtime/realtime_machine.h"

#include "platform/base/clock.h"

namespace platform {

void RealtimeMachine::VideoMemoryWritten() {
    ++framesWritten_;
    Pace(MachineOptions().vramCostUs);
}

void RealtimeMachine::Elapse(std::uint64_t durationUs) { Pace(durationUs); }

void RealtimeMachine::ElapseToRetrace() {
    const auto tick = static_cast<std::int64_t>(NextRetraceUs(NowUs()));
    SleepUntil(tick);
    const std::uint64_t wake = NowUs();
    realtime::WaitEnded(pacer_, tick, wake);
    realtime::NoteActivity(idle_, wake);
}

void RealtimeMachine::Pace(std::uint64_t durationUs) {
    const std::int64_t deadline = realtime::WaitDeadline(pacer_, NowUs(), durationUs);
    SleepUntil(deadline);
    const std::uint64_t wake = NowUs();
    realtime::WaitEnded(pacer_, deadline, wake);
    realtime::NoteActivity(idle_, wake);
}

void RealtimeMachine::TakeInput(std::uint64_t nowUs) {
    Service(nowUs);
    if (const bool waiting = nowUs - idle_.lastActivityUs >= realtime::kIdleAfterUs; waiting != waiting_) {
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
