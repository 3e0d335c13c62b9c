// SPDX-License-Identifier: MIT
// tests/window/frame_scaler_test.cpp: the one-pass scaler against the two-pass drawing it
// replaced (a whole-number prescale into a render target, then a filtered copy), done by SDL's
// own renderer; and the changed-rows redraw against a full one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/frame_scaler.h"

namespace {

using platform::picture::ComputeLayout;
using platform::picture::FrameScaler;
using platform::picture::Layout;
using platform::picture::Palette32;
using platform::picture::Size;

// Hard edges and every colour in use, so any misplaced or mis-weighted tap shows.
std::vector<std::uint8_t> Picture(Size size, unsigned seed) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(size.w * size.h));
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Unsigned arithmetic wraps, so a seed gives the same picture on every platform.
        seed = seed * 1103515245u + 12345u;
        // The middle bits are taken because the low bits of such a generator repeat after a short
        // cycle.
        p[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    return p;
}

Palette32 SomePalette() {
    platform::Dac dac;
    // 5 and 11 are odd, so each channel passes through all 64 levels in 64 entries; entry 1 is {5,
    // 18, 62}. The colours then repeat, so indices 64 apart look the same.
    for (std::size_t i = 0; i < dac.size(); ++i)
        dac[i] = {static_cast<std::uint8_t>((i * 5) % 64),
                  static_cast<std::uint8_t>((i * 11 + 7) % 64),
                  static_cast<std::uint8_t>(63 - i % 64)};
    Palette32 palette;
    platform::picture::BuildPalette32(dac, palette);
    return palette;
}

// What the window used to show in layout.target, drawn by SDL's software renderer.
std::vector<std::uint32_t> TwoPassPicture(const std::vector<std::uint8_t>& indices, Size source,
                                          const Palette32& palette, Size output,
                                          const Layout& layout) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, output.w, output.h, 32, SDL_PIXELFORMAT_ARGB8888);
    // The software renderer draws into the surface, so no window or graphics driver is needed.
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    SDL_Texture* src = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         source.w, source.h);
    SDL_SetTextureScaleMode(src, SDL_ScaleModeNearest);
    void* pixels = nullptr;
    int pitch = 0;
    SDL_LockTexture(src, nullptr, &pixels, &pitch);
    // SDL gives the pitch in bytes while ConvertFrame counts in pixels, hence the division by 4.
    platform::picture::ConvertFrame(indices.data(), source.w, source.h, palette,
                                    static_cast<std::uint32_t*>(pixels),
                                    static_cast<std::size_t>(pitch) / 4);
    SDL_UnlockTexture(src);
    SDL_Texture* shown = src;
    SDL_Texture* prescaled = nullptr;
    // A filtered layout whose prescale differs from the source needs both passes: 320x200 shown at
    // 640x480 is first enlarged to 640x400 without filtering, then stretched with it. If the
    // prescale equals the source, the source texture is filtered directly; without filtering it
    // goes straight to the target.
    if (layout.linear && layout.prescale != source) {
        prescaled = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      layout.prescale.w, layout.prescale.h);
        SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
        SDL_SetRenderTarget(r, prescaled);
        SDL_RenderCopy(r, src, nullptr, nullptr);
        // Back to the surface; otherwise the clear and the final copy would be drawn into the
        // prescaled texture.
        SDL_SetRenderTarget(r, nullptr);
        shown = prescaled;
    } else if (layout.linear) {
        SDL_SetTextureScaleMode(src, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const SDL_Rect target{layout.target.x, layout.target.y, layout.target.w, layout.target.h};
    SDL_RenderCopy(r, shown, nullptr, &target);
    // Only the target rectangle is read back, without the black borders, so the rows lie packed
    // just like the scaler's own pixels.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(target.w * target.h));
    SDL_RenderReadPixels(r, &target, SDL_PIXELFORMAT_ARGB8888, out.data(), target.w * 4);
    if (prescaled) SDL_DestroyTexture(prescaled);
    // Textures go before the renderer that owns them, and the surface goes last because the
    // renderer draws into it.
    SDL_DestroyTexture(src);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    return out;
}

// Returned as int so that the difference of two channels can be negative before abs: shift 8 of
// 0xFFFF8204 gives 130.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(FrameScaler, MatchesTheTwoPassDrawing) {
    struct Case {
        Size output, source;
        bool aspect;
    };
    const Size graphics{320, 200}, text{640, 400};
    const Case cases[] = {
        {{960, 720}, graphics, true},   {{640, 480}, graphics, true},
        {{1920, 1080}, graphics, true}, {{1000, 500}, graphics, true},
        {{333, 250}, graphics, true},   {{960, 720}, text, true},
        {{960, 600}, graphics, false},  {{900, 500}, graphics, false},
        {{1280, 800}, text, false},     {{320, 200}, text, false},
        {{500, 333}, text, false},
    };
    const Palette32 palette = SomePalette();
    for (const Case& c : cases) {
        const Layout layout = ComputeLayout(c.output, c.source, c.aspect);
        const auto indices = Picture(c.source, static_cast<unsigned>(c.output.w));
        const auto before = TwoPassPicture(indices, c.source, palette, c.output, layout);
        FrameScaler scaler;
        scaler.Draw(indices.data(), c.source, palette, layout);
        // Both sizes must match before the loop below, which indexes the scaler's pixels by the
        // length of the other picture.
        ASSERT_EQ(scaler.Width(), layout.target.w);
        ASSERT_EQ(scaler.Height(), layout.target.h);
        const std::uint32_t* now = scaler.Pixels();
        // Whole-number scales are exact; filtered ones may round differently by one step.
        const int tolerance = layout.linear ? 1 : 0;
        int worst = 0, wrong = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(Channel(before[i], shift) - Channel(now[i], shift)));
            // worst only serves the failure message; wrong decides the test, counting pixels whose
            // largest red, green or blue difference is over the tolerance. Alpha is not compared.
            worst = std::max(worst, d);
            wrong += d > tolerance;
        }
        EXPECT_EQ(wrong, 0) << c.output.w << "x" << c.output.h << " from " << c.source.w << "x"
                            << c.source.h << (c.aspect ? " 4:3" : " square")
                            << ": worst difference " << worst;
    }
}

// Changing a few source rows redoes only the output rows drawn from them, and the result is what a
// fresh full drawing of the new picture gives.
TEST(FrameScaler, RedrawsOnlyTheRowsThatChanged) {
    struct Case {
        Size output;
        bool aspect;
        std::vector<int> rows;
    };
    // The rows include the first and last of the picture, neighbours whose output rows may meet or
    // overlap, and a single row in the middle.
    const Case cases[] = {
        {{960, 720}, true, {0, 57, 58, 199}},
        {{960, 600}, false, {10, 11, 150}},
        {{1000, 500}, true, {100}},
    };
    const Size source{320, 200};
    const Palette32 palette = SomePalette();
    for (const Case& c : cases) {
        const Layout layout = ComputeLayout(c.output, source, c.aspect);
        auto picture = Picture(source, 1);
        FrameScaler scaler;
        const auto& first = scaler.Draw(picture.data(), source, palette, layout);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].count, layout.target.h);  // the first drawing is whole
        EXPECT_TRUE(scaler.Draw(picture.data(), source, palette, layout).empty());  // nothing new

        // One pixel in each listed row changes, in column 79 for row 57. 0x5A also alters the low
        // six bits of the index, so the colour really changes although the palette repeats every
        // 64 entries.
        for (int row : c.rows)
            picture[static_cast<std::size_t>(row * 320 + (row * 7) % 320)] ^= 0x5A;
        std::vector<bool> expect(static_cast<std::size_t>(layout.target.h), false);
        // Each output row has two taps, the source rows it is drawn from, and must be redrawn if
        // either one changed. At 960x600 without filtering the scale is 3, so source row 10 marks
        // output rows 30 to 32. The taps come from the platform code itself, so this checks the
        // choice of rows, while the comparison with a fresh drawing checks the pixels.
        const auto taps = platform::picture::AxisTaps(source.h, layout.prescale.h, layout.target.h,
                                                      layout.linear);
        for (int y = 0; y < layout.target.h; ++y)
            for (int row : c.rows)
                if (taps[static_cast<std::size_t>(y)].first == row ||
                    taps[static_cast<std::size_t>(y)].second == row)
                    expect[static_cast<std::size_t>(y)] = true;
        // Runs are spread out into one flag per row, so their grouping does not matter, and a row
        // too many fails just as a missing one does.
        std::vector<bool> got(expect.size(), false);
        for (const auto& run : scaler.Draw(picture.data(), source, palette, layout))
            for (int y = run.first; y < run.first + run.count; ++y)
                got[static_cast<std::size_t>(y)] = true;
        EXPECT_EQ(got, expect) << c.output.w << "x" << c.output.h;

        // A new scaler has no earlier picture to build on, so equality shows that the rows left
        // alone above were still right.
        FrameScaler fresh;
        fresh.Draw(picture.data(), source, palette, layout);
        const std::size_t n = static_cast<std::size_t>(layout.target.w * layout.target.h);
        EXPECT_TRUE(std::equal(scaler.Pixels(), scaler.Pixels() + n, fresh.Pixels())) << c.output.w;
    }
}

TEST(FrameScaler, PaletteChangesAndInvalidationRedrawEverything) {
    const Size source{320, 200};
    const Layout layout = ComputeLayout({640, 480}, source, true);
    const auto picture = Picture(source, 2);
    Palette32 palette = SomePalette();
    FrameScaler scaler;
    scaler.Draw(picture.data(), source, palette, layout);
    // The mask flips the lowest bit of red, green and blue and leaves alpha alone. The entry
    // belongs to the first pixel, so it is certain to be in use.
    palette[picture[0]] ^= 0x00010101u;  // one entry, as a fade step changes it
    auto runs = scaler.Draw(picture.data(), source, palette, layout);
    ASSERT_EQ(runs.size(), 1u);
    // The full height is expected even though just one palette entry changed: a new palette is not
    // traced back to the rows that use it.
    EXPECT_EQ(runs[0].count, layout.target.h);
    // The top left output pixel lies at the edge of the picture, where filtering has no other
    // colour to mix in, so it shows the palette entry exactly.
    EXPECT_EQ(scaler.Pixels()[0], palette[picture[0]]);
    scaler.Invalidate();
    // Picture, palette and layout are the same as in the last call, which would otherwise give no
    // runs at all; only Invalidate makes this drawing whole.
    runs = scaler.Draw(picture.data(), source, palette, layout);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, layout.target.h);
}

}  // namespace
