// game/fatal.cpp: the fatal stop on an input/output error.
#include "game/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace game {

[[noreturn]] void FatalIoError(Program& p, int error, std::string_view fileName) {
    video::SetTextMode(p.machine);
    char line[160];
    std::snprintf(line, sizeof line, "Fatal error %d on %.*s: the game cannot go on.", error,
                  static_cast<int>(fileName.size()), fileName.data());
    p.machine.ConsoleWrite(line, 7, 0);
    p.machine.ConsoleNewLine();
    p.machine.ReportError(line);
    input::RemoveKeyboard(p.machine);
    p.machine.Exit(error);
    std::abort();  // Exit does not return; this tells the compiler so
}

}  // namespace game
