// SPDX-License-Identifier: MIT
// platform/window_module/window_module.cpp: the entry point of fizzlark-window.so.
#include "platform/host/window_loader.h"
#include "platform/sdl/error_box.h"
#include "platform/sdl/sdl_machine.h"

// Passes the SDL machine over a C boundary as a raw pointer, which the caller then owns; on null,
// refused holds the reason. C linkage keeps the symbol's name plain.
extern "C" __attribute__((visibility("default"))) platform::Machine* fizzlark_create_window_machine(
    const platform::Options& options, platform::Error& refused) {
    // A change to either signature stops the build here.
    static_assert(
        std::is_same_v<decltype(&fizzlark_create_window_machine), platform::WindowMachineEntry>);
    platform::Result<std::unique_ptr<platform::Machine>> machine =
        platform::CreateSdlMachine(options);
    if (!machine) {
        refused = machine.error();
        platform::sdl::ShowErrorBoxWithoutTerminal(refused.message);
        return nullptr;
    }
    return machine->release();
}
