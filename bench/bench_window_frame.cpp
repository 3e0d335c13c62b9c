// bench/bench_window_frame.cpp: the DAC look-up of one window frame against a plain screen copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/frame_convert.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t bytes) {
    std::vector<std::uint8_t> indices(bytes);
    for (std::size_t i = 0; i < bytes; ++i) indices[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    return indices;
}

platform::sdl::Palette32 SomePalette() {
    platform::Dac dac;
    for (std::size_t i = 0; i < dac.size(); ++i) {
        dac[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                  static_cast<std::uint8_t>(63 - i % 64)};
    }
    platform::sdl::Palette32 palette;
    platform::sdl::BuildPalette32(dac, palette);
    return palette;
}

void BM_Memcpy64000(benchmark::State& state) {
    const auto from = Pattern(platform::kScreenBytes);
    std::vector<std::uint8_t> to(platform::kScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000);

void BM_ConvertGraphicsFrame(benchmark::State& state) {
    const auto indices = Pattern(platform::kScreenBytes);
    const auto palette = SomePalette();
    std::vector<std::uint32_t> pixels(platform::kScreenBytes);
    for (auto _ : state) {
        platform::sdl::ConvertFrame(indices.data(), 320, 200, palette, pixels.data(), 320);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertGraphicsFrame);

void BM_ConvertTextFrame(benchmark::State& state) {
    const auto indices = Pattern(640 * 400);
    const auto palette = SomePalette();
    std::vector<std::uint32_t> pixels(640 * 400);
    for (auto _ : state) {
        platform::sdl::ConvertFrame(indices.data(), 640, 400, palette, pixels.data(), 640);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertTextFrame);

// Keeps each benchmark's CPU time per iteration (the median when repeated) to print ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto reference = reporter.times.find("BM_Memcpy64000");
    if (reference == reporter.times.end() || reference->second <= 0) return 0;
    std::printf("\nratios to one 64,000-byte memcpy measured in this run:\n");
    for (const char* name : {"BM_ConvertGraphicsFrame", "BM_ConvertTextFrame"}) {
        const auto found = reporter.times.find(name);
        if (found != reporter.times.end()) {
            std::printf("  %-24s %8.2f x memcpy\n", name, found->second / reference->second);
        }
    }
    return 0;
}
