// bench_video.cpp: whole-screen copies and a fade on the headless machine, against a bare memcpy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

platform::Options BenchOptions() {
    platform::Options options;
    options.headless = true;
    options.vramCostUs = 0;  // the bare modern pace: only the copying itself is measured
    options.seed = 1;
    return options;
}

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<std::uint8_t> from(platform::kScreenBytes, 7), to(platform::kScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), platform::kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Memcpy64000);

void BM_CopyScreen(benchmark::State& state) {
    platform::HeadlessMachine machine(BenchOptions());
    machine.SetVideoMode(platform::VideoMode::Graphics);
    std::uint8_t* work = machine.TakeBlock(video::kScreenBytes);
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
    platform::HeadlessMachine machine(BenchOptions());
    machine.SetVideoMode(platform::VideoMode::Graphics);
    video::PaletteState palette;
    video::SavePalette(machine, palette);
    for (auto _ : state) {
        video::FadeIn(machine, palette, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeIn0);

// Keeps each benchmark's CPU time per iteration (the median when repeated) to print ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto reference = reporter.times.find("BM_Memcpy64000");
    if (reference == reporter.times.end() || reference->second <= 0) return 0;
    std::printf("\nratios to one 64,000-byte memcpy measured in this run:\n");
    for (const char* name : {"BM_CopyScreen", "BM_FadeIn0"}) {
        const auto found = reporter.times.find(name);
        if (found != reporter.times.end()) {
            std::printf("  %-14s %8.2f x memcpy\n", name, found->second / reference->second);
        }
    }
    return 0;
}
