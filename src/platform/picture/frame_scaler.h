// SPDX-License-Identifier: MIT
// platform/picture/frame_scaler.h: one CPU pass from DAC indices to the window's pixels, scaled as the
// layout says, redoing only the rows that changed since the last frame shown.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"

namespace platform::picture {

// Filter weights are sevenths of a bit short of a byte, as in SDL's own linear stretch, whose
// arithmetic (16.16 sample positions, one truncation at the end) this repeats exactly.
constexpr int kWeightOne = 128;

// Where one output pixel comes from along one axis: between source texels first and second,
// weight/kWeightOne of the way to second (the whole-number prescale, then linear filtering).
struct AxisTap {
    int first = 0, second = 0;
    std::uint16_t weight = 0;  // 0..kWeightOne
};

// One tap per output position: source size s, prescaled size p (a whole multiple of s), output
// size t; linear filters from the prescale to t, otherwise the nearest texel.
std::vector<AxisTap> AxisTaps(int s, int p, int t, bool linear);

struct RowRun {
    int first = 0, count = 0;  // output rows
};

class FrameScaler {
public:
    // Brings its own output picture (layout.target's size, 0xAARRGGBB, Pixels()) up to date
    // with the source and returns the runs of output rows that changed; empty when nothing did.
    const std::vector<RowRun>& Draw(const std::uint8_t* indices, Size source,
                                    const Palette32& palette, const Layout& layout);
    // The same into a picture the caller keeps (a window's surface): rows of pitchPixels pixels
    // from target, holding what the last DrawInto left there. Only changed rows are written.
    const std::vector<RowRun>& DrawInto(const std::uint8_t* indices, Size source,
                                        const Palette32& palette, const Layout& layout,
                                        std::uint32_t* target, std::size_t pitchPixels);
    // Output rows [first, first + count) of the picture as last drawn, into rows of to.
    void DrawRows(int first, int count, std::uint32_t* to, std::size_t pitchPixels);
    // The next Draw redoes every row (the window lost what it showed).
    void Invalidate() { valid_ = false; }

    const std::uint32_t* Pixels() const { return out_.data(); }
    int Width() const { return layout_.target.w; }
    int Height() const { return layout_.target.h; }

private:
    void Plan(Size source, const Layout& layout);
    // Source row sy scaled across, B G R A in 16-bit slots times kWeightOne (unrounded).
    const std::uint16_t* WideRow(int sy);
    void OutputRow(int y, std::uint32_t* out);

    bool valid_ = false;
    Size source_;
    Layout layout_;
    Palette32 palette_{};
    std::vector<AxisTap> xTaps_, yTaps_;
    std::vector<std::uint8_t> shown_;  // the source as last drawn
    // Two source rows scaled across, by row parity: an output row blends sy and sy + 1.
    std::vector<std::uint16_t> wide_[2];
    int wideRow_[2] = {-1, -1};
    std::vector<std::uint32_t> out_;      // Draw's own output picture
    std::vector<std::uint8_t> rowDirty_;  // per source row, this Draw
    std::vector<RowRun> runs_;
};

}  // namespace platform::picture
