// SPDX-License-Identifier: MIT
// platform/host/window_loader.h: the windowed machine, loaded from its own module only when asked for.
#pragma once
#include <memory>
#include "platform/base/result.h"
#include "platform/config/options.h"
#include "platform/machine.h"

namespace platform {

// The module's one entry point, looked up by this name.
constexpr const char* kWindowMachineEntry = "fizzlark_create_window_machine";
// nullptr with refused set: start-up that cannot be had.
using WindowMachineEntry = Machine* (*)(const Options& options, Error& refused);

// Loads fizzlark-window.so from beside the binary (a build tree) or from the installed library
// folder, and opens the window through it. SDL and everything it pulls in is mapped only here,
// so a headless run never pays for it. No module or no display: one line on stderr, exit 69.
// Start-up the window machine cannot have: the line to tell, nothing started.
[[nodiscard]] Result<std::unique_ptr<Machine>> LoadWindowMachine(const Options& options);

}  // namespace platform
