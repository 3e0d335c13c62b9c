// SPDX-License-Identifier: MIT
// window/display_test.cpp: window layout, pixel conversion and the pacing arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/realtime/pacing.h"

namespace {

using platform::picture::ComputeLayout;
using platform::picture::Layout;
using platform::picture::Size;

struct LayoutCase {
    Size output, source;
    bool aspect;
    Layout expect;
};

TEST(DisplayLayout, LetterboxesAndScales) {
    const Size graphics{320, 200}, text{640, 400};
    const LayoutCase cases[] = {
        // 4:3: whole-number prescale per axis, then linear to the 4:3 area.
        {{320, 240}, graphics, true, {{0, 0, 320, 240}, {320, 200}, true}},
        {{640, 480}, graphics, true, {{0, 0, 640, 480}, {640, 400}, true}},
        {{1920, 1080}, graphics, true, {{240, 0, 1440, 1080}, {1280, 1000}, true}},
        {{1000, 500}, graphics, true, {{167, 0, 666, 500}, {640, 400}, true}},
        {{640, 900}, graphics, true, {{0, 210, 640, 480}, {640, 400}, true}},
        {{640, 480}, text, true, {{0, 0, 640, 480}, {640, 400}, true}},
        {{1280, 960}, text, true, {{0, 0, 1280, 960}, {1280, 800}, true}},
        // Square pixels: the largest whole scale, centred, nothing filtered.
        {{320, 200}, graphics, false, {{0, 0, 320, 200}, {320, 200}, false}},
        {{900, 500}, graphics, false, {{130, 50, 640, 400}, {640, 400}, false}},
        {{1920, 1080}, graphics, false, {{160, 40, 1600, 1000}, {1600, 1000}, false}},
        {{640, 400}, text, false, {{0, 0, 640, 400}, {640, 400}, false}},
        // Smaller than the source: shrunk to fit, the only case without a whole scale.
        {{320, 200}, text, false, {{0, 0, 320, 200}, {640, 400}, true}},
    };
    for (const auto& c : cases) {
        const Layout got = ComputeLayout(c.output, c.source, c.aspect);
        EXPECT_EQ(got, c.expect) << c.output.w << "x" << c.output.h << " from " << c.source.w << "x"
                                 << c.source.h << (c.aspect ? " 4:3" : " square") << " -> target "
                                 << got.target.x << "," << got.target.y << " " << got.target.w
                                 << "x" << got.target.h << " prescale " << got.prescale.w << "x"
                                 << got.prescale.h;
    }
}

TEST(DisplayLayout, WindowSizesForScales) {
    EXPECT_EQ(platform::picture::WindowSizeForScale(1, true), (Size{320, 240}));
    EXPECT_EQ(platform::picture::WindowSizeForScale(3, true), (Size{960, 720}));
    EXPECT_EQ(platform::picture::WindowSizeForScale(3, false), (Size{960, 600}));
    EXPECT_EQ(platform::picture::ScaleThatFits({1920 - 64, 1080 - 64}, true), 4u);
    EXPECT_EQ(platform::picture::ScaleThatFits({1920 - 64, 1080 - 64}, false), 5u);
    EXPECT_EQ(platform::picture::ScaleThatFits({960, 720}, true), 3u);
    EXPECT_EQ(platform::picture::ScaleThatFits({300, 200}, true), 1u);
}

TEST(FrameConvert, DacComponentsScaledAndRowsKeptApart) {
    platform::Dac dac{};
    dac[0] = {0, 0, 0};
    dac[1] = {63, 32, 1};
    dac[255] = {63, 63, 63};
    platform::picture::Palette32 palette;
    platform::picture::BuildPalette32(dac, palette);
    EXPECT_EQ(palette[0], 0xFF000000u);
    EXPECT_EQ(palette[1], 0xFFFF8204u);  // 63 -> 255, 32 -> 130, 1 -> 4
    EXPECT_EQ(palette[255], 0xFFFFFFFFu);

    const std::uint8_t indices[] = {1, 0, 255, 255, 1, 0};  // 3 x 2
    std::vector<std::uint32_t> pixels(2 * 4, 0x12345678u);  // rows of 4: one pixel of padding
    platform::picture::ConvertFrame(indices, 3, 2, palette, pixels.data(), 4);
    EXPECT_EQ(pixels,
              (std::vector<std::uint32_t>{0xFFFF8204u, 0xFF000000u, 0xFFFFFFFFu, 0x12345678u,
                                          0xFFFFFFFFu, 0xFFFF8204u, 0xFF000000u, 0x12345678u}));
}

TEST(Pacing, RetraceTicksAtSeventyHertz) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 14285},        {14284, 14285},     {14285, 28571},       {28570, 28571},
        {999999, 1000000}, {1000000, 1014285}, {70000000, 70014285},
    };
    for (const auto& [now, next] : cases) EXPECT_EQ(platform::NextRetraceUs(now), next) << now;
    EXPECT_EQ(platform::RetraceTickUs(3), 42857u);
}

// Each wait comes back 300 us late; over 100 frames of 2 ms the lateness must not pile up.
TEST(Pacing, OversleepingDoesNotAddUp) {
    platform::realtime::Pacer pacer;
    std::uint64_t now = 0;
    for (int frame = 0; frame < 100; ++frame) {
        now += 50;  // the frame's own work
        const std::int64_t deadline = platform::realtime::WaitDeadline(pacer, now, 2000);
        now = std::max<std::uint64_t>(now, static_cast<std::uint64_t>(deadline)) + 300;
        platform::realtime::WaitEnded(pacer, deadline, now);
    }
    EXPECT_EQ(now, 100u * 2050u + 300u);
}

TEST(Pacing, FarBehindResyncsInsteadOfRacing) {
    platform::realtime::Pacer pacer;
    platform::realtime::WaitEnded(pacer, 1000,
                                  1000 + platform::realtime::kResyncUs + 1);  // a stall
    EXPECT_EQ(platform::realtime::WaitDeadline(pacer, 500000, 4000), 504000);
    platform::realtime::WaitEnded(pacer, 1000, 1000 + 5000);
    EXPECT_EQ(platform::realtime::WaitDeadline(pacer, 500000, 4000), 499000);  // owed: no sleep
}

TEST(Pacing, PollingNapsOnlyAfterAnIdleMillisecond) {
    platform::realtime::PollIdle idle;
    platform::realtime::NoteActivity(idle, 10000);
    int naps = 0;
    for (std::uint64_t t = 10000; t < 10999; t += 1)
        naps += platform::realtime::ReadShouldNap(idle, t);
    EXPECT_EQ(naps, 0);  // a game between frames is never slowed
    naps = 0;
    for (int read = 0; read < 64 * 10; ++read)
        naps += platform::realtime::ReadShouldNap(idle, 11000);
    EXPECT_EQ(naps, 10);  // then one nap per burst of reads
    platform::realtime::NoteActivity(idle, 11000);
    EXPECT_FALSE(platform::realtime::ReadShouldNap(idle, 11500));
}

}  // namespace

namespace {

// Deadlines stay on the grid of the display's refreshes, however late each wake-up comes.
TEST(Pacing, PresentDeadlinesDoNotDrift) {
    const platform::realtime::PresentClock clock{1000, 60};
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 1000},          {1000, 17666},  {17665, 17666},
        {17666, 34333},     {18900, 34333}, {1000 + 999999, 1001000},
        {1001000, 1017666},
    };
    for (const auto& [now, next] : cases)
        EXPECT_EQ(platform::realtime::NextPresentUs(clock, now), next) << now;
    // A minute of presents, each woken 700 us late: the 3,600th is where the grid puts it.
    std::uint64_t at = platform::realtime::NextPresentUs(clock, 1000);
    for (int k = 1; k < 3600; ++k) at = platform::realtime::NextPresentUs(clock, at + 700);
    EXPECT_EQ(at, 1000u + 60000000u);
}

TEST(Pacing, IdleSleepEndsAtTheFirstThingDue) {
    using platform::realtime::kNoDeadline;
    struct Case {
        std::uint64_t now, event, refresh;
        int ms;
    };
    const Case cases[] = {
        {0, kNoDeadline, kNoDeadline, 50},  // nothing due: the longest sleep
        {0, 7200, kNoDeadline, 8},          // a script event: rounded up, never early
        {0, kNoDeadline, 16667, 17},        // a picture to show at the next refresh
        {0, 30000, 16667, 17},
        {5000, 5000, kNoDeadline, 1},  // due now: the shortest sleep, not none
        {5000, 4000, kNoDeadline, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::realtime::IdleTimeoutMs(c.now, c.event, c.refresh), c.ms)
            << c.now << " " << c.event;
}

TEST(Pacing, PresentStatsCountMovingPicturesOnly) {
    platform::realtime::PresentStats stats;
    stats.gameFrames = 8;
    for (std::uint64_t t : {1000000u, 1016000u, 1034000u, 1050000u})
        platform::realtime::NotePresent(stats, t, true);
    platform::realtime::NotePresent(stats, 3000000, false);  // after a still picture: no interval
    EXPECT_EQ(stats.presents, 5u);
    EXPECT_EQ(stats.intervals, 3u);
    EXPECT_EQ(
        platform::realtime::DescribePresents(stats),
        "presents 5, interval mean 16.667 ms, spread 0.943 ms, game frames shown 4 of 8 (50.0 %)");
}

}  // namespace
