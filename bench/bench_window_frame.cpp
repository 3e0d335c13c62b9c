// SPDX-License-Identifier: MIT
// bench/bench_window_frame.cpp: one shown window frame (the DAC look-up and the scaling to a
// 960 x 720 window) against a plain screen copy: a whole frame into cold memory with its palette
// built, and a frame of play where only the snake's rows changed.
#include <cstring>
#include <vector>

#include "ratio_report.h"

#include "platform/machine.h"
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/frame_scaler.h"

namespace {

using platform::picture::Size;

std::vector<std::uint8_t> Pattern(std::size_t bytes) {
    std::vector<std::uint8_t> indices(bytes);
    for (std::size_t i = 0; i < bytes; ++i) indices[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    return indices;
}

platform::Dac SomeDac(int step) {
    platform::Dac dac;
    for (std::size_t i = 0; i < dac.size(); ++i) {
        dac[i] = {static_cast<std::uint8_t>((i + static_cast<std::size_t>(step)) % 64),
                  static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>(63 - i % 64)};
    }
    return dac;
}

// Enough scalers that each frame lands in memory the caches have long dropped (8 x 2.7 MB).
constexpr int kColdFrames = 8;

// Every row redone, as in a fade: the palette changes each frame.
void WholeFrame(benchmark::State& state, Size source, Size output, bool aspect) {
    const auto indices = Pattern(static_cast<std::size_t>(source.w * source.h));
    const platform::picture::Layout layout =
        platform::picture::ComputeLayout(output, source, aspect);
    std::vector<platform::picture::FrameScaler> scalers(kColdFrames);
    int frame = 0;
    for (auto _ : state) {
        platform::picture::Palette32 palette;
        platform::picture::BuildPalette32(SomeDac(frame), palette);
        auto& scaler = scalers[static_cast<std::size_t>(frame % kColdFrames)];
        benchmark::DoNotOptimize(scaler.Draw(indices.data(), source, palette, layout).size());
        ++frame;
        benchmark::ClobberMemory();
    }
}

void BM_WholeGraphicsFrame960x720(benchmark::State& state) {
    WholeFrame(state, {320, 200}, {960, 720}, true);
}
BENCHMARK(BM_WholeGraphicsFrame960x720);

void BM_WholeTextFrame960x720(benchmark::State& state) {
    WholeFrame(state, {640, 400}, {960, 720}, true);
}
BENCHMARK(BM_WholeTextFrame960x720);

void BM_WholeGraphicsFrame960x600Square(benchmark::State& state) {
    WholeFrame(state, {320, 200}, {960, 600}, false);
}
BENCHMARK(BM_WholeGraphicsFrame960x600Square);

// A frame of play: the snake moved, so a handful of rows around its head and tail changed.
void BM_PlayFrame960x720(benchmark::State& state) {
    const Size source{320, 200};
    auto indices = Pattern(64000);
    const platform::picture::Layout layout =
        platform::picture::ComputeLayout({960, 720}, source, true);
    platform::picture::Palette32 palette;
    platform::picture::BuildPalette32(SomeDac(0), palette);
    platform::picture::FrameScaler scaler;
    scaler.Draw(indices.data(), source, palette, layout);
    int frame = 0;
    for (auto _ : state) {
        const int head = 30 + frame % 140, tail = 170 - frame % 140;
        for (int y : {head - 1, head, head + 1, tail - 1, tail, tail + 1})
            indices[static_cast<std::size_t>(y * 320 + 100 + frame % 100)] ^= 0x40;
        benchmark::DoNotOptimize(scaler.Draw(indices.data(), source, palette, layout).size());
        ++frame;
    }
}
BENCHMARK(BM_PlayFrame960x720);

}  // namespace

FIZZ_BENCHMARK_MAIN()
