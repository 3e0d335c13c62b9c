// SPDX-License-Identifier: MIT
// bench_game.cpp: one frame of the game with short and long snakes, the wobble, the backdrop.
#include "ratio_report.h"

#include <memory>
#include <vector>

#include "game/backdrop.h"
#include "game/flow.h"
#include "game/play.h"
#include "platform/headless/headless_machine.h"

namespace {

struct Bench {
    Bench() {
        platform::Options o;
        o.headless = true;
        o.vramCostUs = 0;
        o.seed = 7;
        machine = platform::CreateHeadlessMachine(o).value();
        program = std::make_unique<game::Program>(*machine);
        game::Program& p = *program;
        game::InitProgram(p);
        machine->SetVideoMode(platform::VideoMode::Graphics);
        game::AllocateScreens(p);
        p.WobbleScreen = machine->TakeBlock(video::kScreenBytes);
        game::DrawBackdrop(p);
        video::CopyScreen(*machine, p.WorkScreen, p.BackScreen);
    }
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<game::Program> program;
};

// A path over the whole field, back and forth on every other row, one pixel a step: long
// enough for the longest snake, so the trail never collapses onto itself.
std::vector<game::TrailPoint> FieldPath() {
    std::vector<game::TrailPoint> path;
    for (int row = 0; row < 98; ++row) {
        const int y = 2 + 2 * row;
        for (int i = 0; i < 316; ++i) {
            const int x = row % 2 == 0 ? 2 + i : 317 - i;
            path.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(y)});
        }
    }
    return path;
}

// A snake of the given length following the path, its head moving on one step a frame.
void BM_Frame(benchmark::State& state) {
    Bench b;
    game::Program& p = *b.program;
    game::SetUpGame(p);
    const auto dots = static_cast<std::int16_t>(state.range(0));
    const std::vector<game::TrailPoint> path = FieldPath();
    const std::size_t n = path.size();
    std::size_t head = n / 2;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(dots); ++k)
        p.game.BodyTrail[k] = path[(head + n - 1 - k) % n];
    for (auto _ : state) {
        const game::TrailPoint at = path[head];
        head = (head + 1) % n;
        p.game.HeadX = at.x;
        p.game.HeadY = at.y;
        p.game.SnakeLength = dots;
        p.game.TargetLength = static_cast<std::uint16_t>(dots);
        p.game.SnakeDead = false;
        game::RunFrameSteps(p);
        game::PresentFrame(p);
        benchmark::DoNotOptimize(b.machine->VideoMemory());
    }
}
BENCHMARK(BM_Frame)->Arg(20)->Arg(1500)->Arg(30000);

void BM_PresentFrameAargh(benchmark::State& state) {
    Bench b;
    b.program->AarghMode = true;
    for (auto _ : state) {
        game::PresentFrame(*b.program);
        benchmark::DoNotOptimize(b.machine->VideoMemory());
    }
}
BENCHMARK(BM_PresentFrameAargh);

void BM_DrawBackdrop(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        video::ClearScreen(*b.machine, b.program->WorkScreen, 0);
        game::DrawBackdrop(*b.program);
        benchmark::DoNotOptimize(b.program->WorkScreen);
    }
}
BENCHMARK(BM_DrawBackdrop)->Unit(benchmark::kMillisecond);

}  // namespace

FIZZ_BENCHMARK_MAIN()
