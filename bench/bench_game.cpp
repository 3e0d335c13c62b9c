// bench_game.cpp: one frame of the game with short and long snakes, the wobble, the backdrop.
#include "ratio_report.h"

#include <memory>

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
        machine = platform::CreateHeadlessMachine(o);
        program = std::make_unique<game::Program>(*machine);
        game::Program& p = *program;
        video::InitRowOffsets(p.rows);
        text::InitText(p.text);
        machine->SeedRandom();
        machine->SetVideoMode(platform::VideoMode::Graphics);
        p.WorkScreen = machine->TakeBlock(video::kScreenBytes);
        p.BackScreen = machine->TakeBlock(video::kScreenBytes);
        p.WobbleScreen = machine->TakeBlock(video::kScreenBytes);
        game::FillWobbleTable(p.WobbleTable);
        game::DrawBackdrop(p);
        video::CopyScreen(*machine, p.WorkScreen, p.BackScreen);
    }
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<game::Program> program;
};

// A snake of the given length coiled over the field, its head in the middle.
void BM_Frame(benchmark::State& state) {
    Bench b;
    game::Program& p = *b.program;
    game::SetUpGame(p);
    const auto dots = static_cast<std::int16_t>(state.range(0));
    p.game.SnakeLength = dots;
    p.game.TargetLength = static_cast<std::uint16_t>(dots);
    for (int k = 0; k <= dots; ++k) {
        const int row = k / 290, col = k % 290;
        p.game.BodyTrail[static_cast<std::size_t>(k)] =
            game::TrailPoint{static_cast<std::uint16_t>(15 + col), static_cast<std::uint8_t>(25 + (row * 3) % 150)};
    }
    p.game.PillX = 30;
    p.game.PillY = 150;
    for (auto _ : state) {
        p.game.HeadX = 160.0;
        p.game.HeadY = 100.0;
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
