// SPDX-License-Identifier: MIT
// platform/sdl/sdl_machine.h: the windowed machine: SDL2 display, real clock, keyboard, CD audio.
#pragma once
#include <memory>
#include "platform/config/options.h"
#include "platform/machine.h"

namespace platform {

// Opens the window (and the sound device when a disc is in the drive). Without a display to
// open it on: one line on stderr, exit 1.
std::unique_ptr<Machine> CreateSdlMachine(const Options& options);

}  // namespace platform
