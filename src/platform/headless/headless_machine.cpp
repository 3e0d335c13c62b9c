// platform/headless/headless_machine.cpp: the virtual clock and its event points.
#include "platform/headless/headless_machine.h"

namespace platform {

HeadlessMachine::HeadlessMachine(const Options& options) : CommonMachine(options) {}

void HeadlessMachine::VideoMemoryWritten() { clockUs_ += MachineOptions().vramCostUs; }

void HeadlessMachine::WaitRetrace() {
    EventPoint(clockUs_);
    clockUs_ = NextRetraceUs(clockUs_);
}

void HeadlessMachine::WaitMs(unsigned ms) {
    EventPoint(clockUs_);
    clockUs_ += static_cast<std::uint64_t>(ms) * 1000;
}

void HeadlessMachine::PollKeyboard() {
    EventPoint(clockUs_);
    clockUs_ += 1;
    KeyRead();
}

std::unique_ptr<Machine> CreateHeadlessMachine(const Options& options) {
    return std::make_unique<HeadlessMachine>(options);
}

}  // namespace platform
