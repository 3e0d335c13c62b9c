// SPDX-License-Identifier: MIT
// bench_video.cpp: whole-screen copies and a fade on the headless machine, against a bare memcpy.
#include <cstring>

#include "ratio_report.h"

#include "platform/headless/headless_machine.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

// Times screen copies and palette fades without the cost of a simulated slow video memory. Each
// benchmark builds its own machine from these options and enters graphics mode before its loop, so
// setup is not timed and no state passes between them. The main at the end adds the memcpy
// reference and prints the ratios.
platform::Options BenchOptions() {
    platform::Options options;
    options.headless = true;
    options.vramCostUs = 0;  // the bare modern pace: only the copying itself is measured
    options.seed = 1;
    return options;
}

void BM_CopyScreen(benchmark::State& state) {
    platform::HeadlessMachine machine(platform::PrepareMachine(BenchOptions()).value());
    machine.SetVideoMode(platform::VideoMode::Graphics);
    std::uint8_t* work = machine.TakeBlock(video::kScreenBytes);
    // Writing the block first keeps the cost of touching new pages out of the loop.
    std::memset(work, 7, video::kScreenBytes);
    for (auto _ : state) {
        video::CopyScreen(machine, work, machine.VideoMemory());
        benchmark::DoNotOptimize(machine.VideoMemory());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_CopyScreen);

void BM_FadeIn0(benchmark::State& state) {
    platform::HeadlessMachine machine(platform::PrepareMachine(BenchOptions()).value());
    machine.SetVideoMode(platform::VideoMode::Graphics);
    video::PaletteState palette;
    // Done once, ahead of the loop, so that only the fades are timed.
    video::SavePalette(machine, palette);
    for (auto _ : state) {
        video::FadeIn(machine, palette, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeIn0);

}  // namespace

FIZZ_BENCHMARK_MAIN()
