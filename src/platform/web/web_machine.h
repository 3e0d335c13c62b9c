// SPDX-License-Identifier: MIT
// platform/web/web_machine.h: the machine in a browser page: canvas, page keys, IDBFS game directory.
#pragma once
#include <memory>
#include "platform/machine.h"

namespace platform {

// Reads its options from the page address; an option the page does not offer: one line on
// stderr (the page shows it), exit 64.
std::unique_ptr<Machine> CreateWebMachine();

}  // namespace platform
