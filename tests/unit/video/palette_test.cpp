// SPDX-License-Identifier: MIT
// The fades' step arithmetic and timing, BlackPalette's retrace wait, SavePalette.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_machine.h"
#include "video/palette.h"

namespace video {
namespace {

// Records every value written to one DAC entry.
class WatchedDac : public platform::HeadlessMachine {
public:
    explicit WatchedDac(const platform::Options& o)
        : HeadlessMachine(platform::PrepareMachine(o).value()) {}
    void SetDac(std::uint8_t index, platform::Rgb colour) override {
        HeadlessMachine::SetDac(index, colour);
        ++writes;
        // One pass over the table adds 256 to writes but a single colour to seen, so the size of
        // seen gives the number of fade steps.
        if (index == 7) seen.push_back(colour);
    }
    std::vector<platform::Rgb> seen;
    int writes = 0;
};

platform::Options Headless() {
    platform::Options o;
    o.headless = true;
    // With video memory free of charge, the clock shows only the waits of the fades.
    o.vramCostUs = 0;
    return o;
}

TEST(Fades, StepArithmetic) {
    WatchedDac m(Headless());
    m.SetDac(7, {63, 32, 1});
    PaletteState palette;
    SavePalette(m, palette);
    // The SetDac above was recorded too; without this the sizes below would be one too high.
    m.seen.clear();
    FadeOut(m, palette, 5);
    ASSERT_EQ(m.seen.size(), 64u);
    // The expected colours are value * step / 64, rounded down. The fade-out starts at step 63,
    // since the full colour is already showing: 32 * 63 / 64 gives 31. The fade-in runs from step
    // 0 to step 64, one more.
    EXPECT_EQ(m.seen.front(), (platform::Rgb{62, 31, 0}));
    EXPECT_EQ(m.seen.back(), (platform::Rgb{0, 0, 0}));
    m.seen.clear();
    FadeIn(m, palette, 5);
    ASSERT_EQ(m.seen.size(), 65u);
    EXPECT_EQ(m.seen[0], (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(m.seen[32], (platform::Rgb{31, 16, 0}));
    EXPECT_EQ(m.seen[64], (platform::Rgb{63, 32, 1}));
}

TEST(Fades, WaitBeforeEachStepAndZeroDelayStillRunsEveryStep) {
    struct Case {
        std::uint8_t delay;
        bool in;
        std::uint64_t us;
        int writes;
    };
    // A delay of 5 ms over 65 steps is 325000 us, over 64 steps 320000 us, and each step writes
    // all 256 entries.
    for (const Case c : {Case{5, true, 325000, 65 * 256}, Case{5, false, 320000, 64 * 256},
                         Case{0, true, 0, 65 * 256}, Case{0, false, 0, 64 * 256}}) {
        WatchedDac m(Headless());
        PaletteState palette;
        const std::uint64_t t0 = m.NowUs();
        m.writes = 0;
        if (c.in) FadeIn(m, palette, c.delay);
        else FadeOut(m, palette, c.delay);
        EXPECT_EQ(m.NowUs() - t0, c.us) << int(c.delay) << (c.in ? " in" : " out");
        EXPECT_EQ(m.writes, c.writes);
    }
}

// The calling pattern that shows a prepared picture: the fade-in ends on the saved table.
TEST(Fades, BlackPaletteWaitsOneRetraceAndLeavesTheSavedCopy) {
    WatchedDac m(Headless());
    // The three components vary differently but stay within 0 to 63: entry 70 is {6, 57, 17}. A
    // swapped channel or a shifted entry would show.
    for (int i = 0; i < 256; ++i)
        m.SetDac(static_cast<std::uint8_t>(i),
                 {std::uint8_t(i % 64), std::uint8_t(63 - i % 64), std::uint8_t(i / 4)});
    platform::Dac before;
    for (int i = 0; i < 256; ++i)
        before[static_cast<std::size_t>(i)] = m.GetDac(static_cast<std::uint8_t>(i));
    PaletteState palette;
    SavePalette(m, palette);
    m.WaitMs(1);  // not on a tick
    BlackPalette(m);
    // The wait ends on the first tick at 14285 us, not a whole period after the 1000 us already
    // passed.
    EXPECT_EQ(m.NowUs(), platform::RetraceTickUs(1));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(m.GetDac(static_cast<std::uint8_t>(i)), (platform::Rgb{}));
    FadeIn(m, palette, 5);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(m.GetDac(static_cast<std::uint8_t>(i)), before[static_cast<std::size_t>(i)]);
}

}  // namespace
}  // namespace video
