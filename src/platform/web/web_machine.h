// SPDX-License-Identifier: MIT
// platform/web/web_machine.h: the machine in a browser page: canvas, page keys, IDBFS game directory.
#pragma once
#include <memory>
#include "platform/base/result.h"
#include "platform/machine.h"

namespace platform {

// Reads its options from the page address. An option the page does not offer, or start-up that
// cannot be had (see PrepareMachine): the line to tell (the page shows it), nothing started.
[[nodiscard]] Result<std::unique_ptr<Machine>> CreateWebMachine();

}  // namespace platform
