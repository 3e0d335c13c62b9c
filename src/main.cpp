// SPDX-License-Identifier: MIT
// main.cpp: picks the machine the command line asks for and runs the program on it.
#include <cstdio>
#include <new>

#include "game/flow.h"
#include "platform/base/report.h"
#include "platform/config/options.h"
#include "platform/headless/headless_machine.h"
#include "platform/host/settings_file.h"
#include "platform/host/window_loader.h"
#ifdef FIZZ_WITH_WEB
#include "platform/web/web_machine.h"
#endif

int main(int argc, char** argv) {
    std::unique_ptr<platform::Machine> machine;
    try {
        platform::Result<std::unique_ptr<platform::Machine>> made = [&] {
#ifdef FIZZ_WITH_WEB
            (void)argc;
            (void)argv;
            return platform::CreateWebMachine();  // its options come from the page address
#else
            platform::Options options = platform::ParseOptions(argc, argv);
            platform::LoadSettings(options);
#ifdef FIZZ_WITH_SDL
            if (!options.headless) return platform::LoadWindowMachine(options);
#endif
            return platform::CreateHeadlessMachine(options);
#endif
        }();
        // Nothing has started: a refusal is one line and a bad-input exit.
        if (!made) platform::RefuseToStart(made.error().message);
        machine = std::move(*made);
        game::RunProgram(*machine);
    } catch (const std::bad_alloc&) {
        // The pool's own count is the usual "no"; this is the host running out: the same exit.
        if (machine) {
            machine->ReportError("out of memory");
            machine->Exit(12);
        }
        platform::Report("out of memory");
        std::fflush(nullptr);
        return 12;
    }
}
