// bench/bench_window_frame.cpp: the DAC look-up of one window frame against a plain screen copy.
#include <cstring>
#include <vector>

#include "ratio_report.h"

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

}  // namespace

FIZZ_BENCHMARK_MAIN()
