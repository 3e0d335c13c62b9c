// SPDX-License-Identifier: MIT
// unit/platform/page_pads_test.cpp: the page's looks at its gamepads as the window's key bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/config/pad_mapping.h"
#include "platform/web/page_pads.h"

namespace {

using platform::web::PagePad;
using Bytes = std::vector<std::uint8_t>;

// Feeds successive looks at the gamepads to a PagePads object made with the default mapping and
// compares the key bytes it appends. A look is the whole list of pads present, so the bytes come
// from what differs from the look before, and a pad missing from the list counts as let go. One
// test runs a table of looks, the other checks what a ReleaseAll does to the looks after it.
constexpr std::uint32_t kA = 1u << 0, kBack = 1u << 8, kStart = 1u << 9, kRight = 1u << 15;

TEST(PagePads, ChangesBetweenLooksPressAndReleaseTheMappedKeys) {
    const struct {
        const char* what;
        std::vector<std::vector<PagePad>> looks;
        Bytes expect;  // after the last look
    } cases[] = {
        {"A is Enter", {{{0, kA, 0, 0}}}, {0x1C}},
        {"A let go", {{{0, kA, 0, 0}}, {{0, 0, 0, 0}}}, {0x9C}},
        {"the same look again sends nothing", {{{0, kA, 0, 0}}, {{0, kA, 0, 0}}}, {}},
        {"the d-pad's right", {{{0, kRight, 0, 0}}}, {0xE0, 0x4D}},
        {"the stick pushed right", {{{0, 0, 30000, 0}}}, {0xE0, 0x4D}},
        {"the stick back in the middle", {{{0, 0, 30000, 0}}, {{0, 0, 0, 0}}}, {0xE0, 0xCD}},
        {"the stick a little way: nothing", {{{0, 0, 5000, 0}}}, {}},
        {"the stick down", {{{0, 0, 0, 30000}}}, {0xE0, 0x50}},
        {"a trigger has no key", {{{0, 1u << 7, 0, 0}}}, {}},
        {"a pad gone lets go", {{{1, kA, 0, -30000}}, {}}, {0xE0, 0xC8, 0x9C}},
        {"two pads on one key: up when both are",
         {{{0, kA, 0, 0}, {1, kA, 0, 0}}, {{1, kA, 0, 0}}},
         {}},
        {"Back and Start are Alt+X",
         {{{0, kBack, 0, 0}}, {{0, kBack | kStart, 0, 0}}},
         {0x38, 0x2D}},
    };
    for (const auto& c : cases) {
        platform::web::PagePads pads(platform::DefaultPadMapping());
        Bytes out;
        for (const auto& look : c.looks) {
            // Drops the bytes of earlier looks but not the state in pads: with A held in two
            // looks, the first gives 0x1C and the compared output is still empty.
            out.clear();
            pads.Update(look, out);
        }
        EXPECT_EQ(out, c.expect) << c.what;
    }
}

TEST(PagePads, AfterAReleaseAllAHeldButtonStaysUpUntilPressedAgain) {
    platform::web::PagePads pads(platform::DefaultPadMapping());
    Bytes out;
    pads.Update({{0, kA, 0, 0}}, out);
    out.clear();
    pads.ReleaseAll(out);
    EXPECT_EQ(out, (Bytes{0x9C}));
    out.clear();
    // A is still held here, yet sends no new 0x1C, and letting go sends no second 0x9C. The output
    // is not cleared in between, so the empty check covers both looks.
    pads.Update({{0, kA, 0, 0}}, out);
    pads.Update({{0, 0, 0, 0}}, out);
    EXPECT_EQ(out, Bytes{});
    pads.Update({{0, kA, 0, 0}}, out);
    EXPECT_EQ(out, (Bytes{0x1C}));
}

}  // namespace
