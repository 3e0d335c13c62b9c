// SPDX-License-Identifier: MIT
// platform/sdl/sdl_machine.h: the windowed machine: SDL2 display, real clock, keyboard, CD audio.
#pragma once
#include <memory>
#include "platform/base/result.h"
#include "platform/config/options.h"
#include "platform/machine.h"

namespace platform {

// Opens the window (and the sound device when a disc is in the drive). Without a display to
// open it on: one line on stderr, exit 69. Start-up that cannot be had (a replay address that
// cannot be fetched, or see PrepareMachine): the line to tell, and nothing started.
[[nodiscard]] Result<std::unique_ptr<Machine>> CreateSdlMachine(const Options& options);

}  // namespace platform
