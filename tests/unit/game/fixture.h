// SPDX-License-Identifier: MIT
// fixture.h: a fresh program on a headless machine, with its screens, for the game's tests.
#pragma once
#include <memory>
#include "game/flow.h"
#include "game/state.h"
#include "platform/headless/headless_machine.h"

namespace game::testing {

inline platform::Options HeadlessOptions() {
    platform::Options o;
    o.headless = true;
    o.vramCostUs = 0;
    o.seed = 1;
    return o;
}

struct ProgramFixture {
    explicit ProgramFixture(platform::Options options = HeadlessOptions())
        : machine(platform::CreateHeadlessMachine(options).value()),
          program(std::make_unique<Program>(*machine)) {
        Program& p = *program;
        InitProgram(p);
        AllocateScreens(p);
        p.WobbleScreen = machine->TakeBlock(video::kScreenBytes);
    }
    Program& operator*() { return *program; }
    Program* operator->() { return program.get(); }

    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<Program> program;
};

}  // namespace game::testing
