// SPDX-License-Identifier: MIT
// platform/headless/headless_machine.cpp: the virtual clock and its event points.
#include "platform/headless/headless_machine.h"

namespace platform {

HeadlessMachine::HeadlessMachine(const Options& options) : CommonMachine(options) {}

void HeadlessMachine::VideoMemoryWritten() { clockUs_ += MachineOptions().vramCostUs; }

void HeadlessMachine::ElapseToRetrace() { clockUs_ = NextRetraceUs(clockUs_); }

void HeadlessMachine::TakeInput(std::uint64_t) { clockUs_ += 1; }  // a read costs 1 us

std::unique_ptr<Machine> CreateHeadlessMachine(const Options& options) {
    return std::make_unique<HeadlessMachine>(options);
}

}  // namespace platform
