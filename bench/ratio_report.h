// SPDX-License-Identifier: MIT
// ratio_report.h: the memcpy reference every benchmark here is reported against, and a main
// that prints each benchmark's CPU time as a ratio to it.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Copies 64,000 bytes, one 320 x 200 screen, as the yardstick for other timings. Including this
// header is enough to register it. RunWithRatios passes a RatioReporter to the library, which
// files each result by name as it arrives, and divides by the yardstick once all runs are over. A
// program with its own main can use the reporter alone.
inline void BM_Memcpy64000(benchmark::State& state) {
    std::vector<std::uint8_t> from(64000, 7), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 64000);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Memcpy64000);

// Keeps each benchmark's CPU time per iteration (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // Repetitions come first and their aggregates after, under the same run name, so the
            // median overwrites the single times; mean and deviation are passed over.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string name = run.run_name.str();
                // Repetitions of one benchmark arrive together, so checking the last name is
                // enough to list it once.
                if (order.empty() || order.back() != name) order.push_back(name);
                // Dividing by the unit's multiplier gives seconds, so 12 ms is kept as 0.012 and
                // benchmarks with different units can be compared.
                times[name] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<std::string> order;
    std::map<std::string, double> times;
};

inline int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto reference = reporter.times.find("BM_Memcpy64000");
    // A filter may have left the reference out; the run still succeeds, without ratios.
    if (reference == reporter.times.end() || reference->second <= 0) return 0;
    std::printf("\nratios to one 64,000-byte memcpy measured in this run:\n");
    for (const std::string& name : reporter.order) {
        if (name == reference->first) continue;
        std::printf("  %-40s %10.2f x memcpy\n", name.c_str(),
                    reporter.times[name] / reference->second);
    }
    return 0;
}

}  // namespace bench

// Defines main, so use it once in a program and outside any namespace.
#define FIZZ_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
