// SPDX-License-Identifier: MIT
// platform/headless/headless_machine.cpp: the virtual clock and its event points.
#include "platform/headless/headless_machine.h"

namespace platform {

HeadlessMachine::HeadlessMachine(MachineStart start) : CommonMachine(std::move(start)) {}

void HeadlessMachine::VideoMemoryWritten() { clockUs_ += MachineOptions().vramCostUs; }

void HeadlessMachine::ElapseToRetrace() { clockUs_ = NextRetraceUs(clockUs_); }

void HeadlessMachine::TakeInput(std::uint64_t) { clockUs_ += 1; }  // a read costs 1 us

Result<std::unique_ptr<Machine>> CreateHeadlessMachine(const Options& options) {
    Result<MachineStart> start = PrepareMachine(options);
    if (!start) return start.error();
    return std::unique_ptr<Machine>(std::make_unique<HeadlessMachine>(std::move(*start)));
}

}  // namespace platform
