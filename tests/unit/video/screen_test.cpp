// SPDX-License-Identifier: MIT
// Screen primitives: runs of pixels, whole-screen writes and what they cost, the pool's screens.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_machine.h"
#include "video/screen.h"

namespace video {
namespace {

// Checks drawing on screens of 320 by 200 pixels, one byte each, and the memory and machine time
// they take. The pixel and line tests draw into plain vectors and need no machine. The last two
// create a headless one, where vramCostUs is the time charged for a whole-screen write into video
// memory; the pool test leaves it at zero because it only compares FreeMemory.
platform::Options Headless(std::uint64_t vramCostUs = 0) {
    platform::Options o;
    o.headless = true;
    o.vramCostUs = vramCostUs;
    return o;
}

TEST(Screen, RowOffsets) {
    RowOffsets rows;
    InitRowOffsets(rows);
    EXPECT_EQ(rows.RowOffset[0], 0);
    EXPECT_EQ(rows.RowOffset[1], 320);
    EXPECT_EQ(rows.RowOffset[199], 63680);
}

TEST(Screen, HorizontalLineWritesExactlyTheCount) {
    struct Case {
        std::uint16_t x1, x2, y;
    };
    // x2 is exclusive: {159, 162, 100} fills the three offsets 32159 to 32161, {10, 10, 5} writes
    // nothing and {0, 320, 0} fills one whole row.
    for (const Case c :
         {Case{159, 162, 100}, Case{10, 10, 5}, Case{0, 320, 0}, Case{3, 7, 199}, Case{0, 1, 1}}) {
        std::vector<std::uint8_t> s(64000, 0);
        HorizontalLine(c.x1, c.x2, c.y, 9, s.data());
        for (int i = 0; i < 64000; ++i) {
            const bool inRun = i >= c.y * 320 + c.x1 && i < c.y * 320 + c.x2;
            ASSERT_EQ(s[static_cast<std::size_t>(i)], inRun ? 9 : 0)
                << c.x1 << ".." << c.x2 << " at " << i;
        }
    }
}

TEST(Screen, PixelsAreNotClippedToTheirRow) {
    RowOffsets rows;
    InitRowOffsets(rows);
    std::vector<std::uint8_t> s(64000, 0);
    PutPixel(rows, 319, 0, 1, s.data());
    // x = 320 in row 0 is offset 320, the first pixel of row 1, which is where GetPixel finds it
    // below.
    PutPixel(rows, 320, 0, 2, s.data());
    EXPECT_EQ(s[319], 1);
    EXPECT_EQ(s[320], 2);
    EXPECT_EQ(GetPixel(rows, 0, 1, s.data()), 2);
}

TEST(Screen, WholeScreenWritesIntoVideoMemoryCostMachineTime) {
    auto m = platform::CreateHeadlessMachine(Headless(4000)).value();
    Screen work = AllocWorkScreen(*m);
    const std::uint64_t t0 = m->NowUs();
    ClearScreen(*m, work, 171);
    CopyScreen(*m, work, m->VideoMemory());
    EXPECT_EQ(m->NowUs() - t0, 4000u);  // only the copy into video memory costs
    for (std::size_t i = 0; i < kScreenBytes; ++i) ASSERT_EQ(m->VideoMemory()[i], 171);
    // Clearing video memory is charged like the copy, bringing the total to 8000 us. Using another
    // colour shows that work is separate memory.
    ClearScreen(*m, m->VideoMemory(), 3);
    EXPECT_EQ(m->NowUs() - t0, 8000u);
    for (std::size_t i = 0; i < kScreenBytes; ++i) ASSERT_EQ(work[i], 171);  // the source stays
    FreeWorkScreen(*m, work);
    EXPECT_EQ(work, nullptr);
}

TEST(Screen, WorkScreenComesFromThePool) {
    auto m = platform::CreateHeadlessMachine(Headless()).value();
    const std::size_t before = m->FreeMemory();
    Screen work = AllocWorkScreen(*m);
    EXPECT_EQ(m->FreeMemory(), before - 64000);
    FreeWorkScreen(*m, work);
    EXPECT_EQ(m->FreeMemory(), before);
}

}  // namespace
}  // namespace video
