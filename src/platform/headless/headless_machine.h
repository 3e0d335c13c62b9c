// SPDX-License-Identifier: MIT
// platform/headless/headless_machine.h: the machine without window or audio device, on a virtual clock.
#pragma once
#include <cstdint>
#include <memory>
#include "platform/base/clock.h"  // the retrace ticks its clock steps to
#include "platform/common/common_machine.h"
#include "platform/config/options.h"

namespace platform {

// Time is a microsecond counter from 0 that only the program's own calls move: a wait by its
// length, a whole-screen write by --vram-cost, a retrace wait to the next 70 Hz tick, a key read
// by 1 us. Nothing sleeps.
class HeadlessMachine : public CommonMachine {
public:
    explicit HeadlessMachine(MachineStart start);

    void VideoMemoryWritten() override;
    std::uint64_t NowUs() override { return clockUs_; }

protected:
    void Elapse(std::uint64_t durationUs) override { clockUs_ += durationUs; }
    void ElapseToRetrace() override;
    void TakeInput(std::uint64_t nowUs) override;

private:
    std::uint64_t clockUs_ = 0;
};

// Start-up that cannot be had (see PrepareMachine): the line to tell, and nothing started.
[[nodiscard]] Result<std::unique_ptr<Machine>> CreateHeadlessMachine(const Options& options);

}  // namespace platform
