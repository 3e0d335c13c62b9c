// SPDX-License-Identifier: MIT
// game/fatal.cpp: the fatal stop on an input/output error.
#include "game/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace game {

int FatalExitCode(int error) {
    for (int taken : {1, 12, 64, 69, 124, 130})
        if (error == taken) return kSharedExitCode;
    return error;
}

[[noreturn]] void FatalIoError(Program& p, int error, std::string_view fileName,
                               std::string_view reason) {
    platform::Machine& m = p.machine;
    const std::string why = reason.empty() ? m.ErrorText(error) : std::string(reason);
    const std::string line = "Fatal error " + std::to_string(error) + " (" + why + ") on " +
                             m.FullPath(std::string(fileName)) + ": the game cannot go on.";
    video::SetTextMode(m);
    std::string shown = line;  // the console shows code page 437: other bytes as '?'
    for (char& c : shown)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    m.ConsoleWrite(shown, platform::console::LightGrey, platform::console::Black);
    m.ConsoleNewLine();
    m.ReportError(line);
    input::RemoveKeyboard(m);
    m.Exit(FatalExitCode(error));
    std::abort();  // Exit does not return; this tells the compiler so
}

}  // namespace game
