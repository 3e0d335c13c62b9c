// SPDX-License-Identifier: MIT
// platform/realtime/realtime_machine.h: what the window and the page share: time is the wall
// clock's, and every wait aims at a deadline.
#pragma once
#include <cstdint>
#include "platform/common/common_machine.h"
#include "platform/realtime/pacing.h"

namespace platform {

// The host sleeps (SleepUntil), keeps its devices going while it does (Service) and naps when
// the game only polls (IdleWait); this class decides how long each wait is.
class RealtimeMachine : public CommonMachine {
public:
    // A whole-screen write costs --vram-cost of real time, as the game's frames were paced by it.
    // That time is slept together with the next wait (or before the next key read): the game
    // does nothing in between that the player could tell, and one wake-up a frame costs less
    // than two.
    void VideoMemoryWritten() final;

protected:
    explicit RealtimeMachine(MachineStart start) : CommonMachine(std::move(start)) {}

    void Elapse(std::uint64_t durationUs) final;
    void ElapseToRetrace() final;
    void TakeInput(std::uint64_t nowUs) final;

    // Returns at machine time untilUs or later, servicing the host meanwhile.
    virtual void SleepUntil(std::int64_t untilUs) = 0;
    // Input, display and sound, as due at nowUs.
    virtual void Service(std::uint64_t nowUs) = 0;
    // A polling read with nothing to do: sleep until input, a due picture or an event.
    virtual void IdleWait(std::uint64_t nowUs) = 0;
    // Whether a read at nowUs may nap at all (a host keeps a tapped key visible first).
    virtual bool MayNap(std::uint64_t /*nowUs*/) const { return true; }
    // The game has only polled the keys for a while (true), or got going again (false).
    virtual void WaitingForKeys(bool /*waiting*/) {}

    // Whole-screen writes so far.
    std::uint64_t FramesWritten() const { return framesWritten_; }

private:
    void Pace(std::uint64_t durationUs);
    // The deadline of a wait of durationUs from now, or from the end of a write still owed.
    std::int64_t WaitDeadline(std::uint64_t durationUs);
    // Sleeps off a write still owed; true when there was one.
    bool PayOwed();

    realtime::Pacer pacer_;
    realtime::PollIdle idle_;
    std::uint64_t framesWritten_ = 0;
    bool waiting_ = false;
    bool owing_ = false;  // a write's time is still to be slept
    std::int64_t owedUntilUs_ = 0;
};

}  // namespace platform
