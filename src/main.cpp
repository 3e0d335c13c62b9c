// main.cpp: picks the machine the command line asks for and runs the program on it.
#include "game/flow.h"
#include "platform/headless/headless_machine.h"
#include "platform/options.h"
#include "platform/window_loader.h"

int main(int argc, char** argv) {
    const platform::Options options = platform::ParseOptions(argc, argv);
    std::unique_ptr<platform::Machine> machine;
#ifdef FIZZ_WITH_SDL
    if (!options.headless) machine = platform::LoadWindowMachine(options);
#endif
    if (!machine) machine = platform::CreateHeadlessMachine(options);
    game::RunProgram(*machine);
}
