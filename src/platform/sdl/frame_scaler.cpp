// platform/sdl/frame_scaler.cpp: the taps of the two-step scaling and the changed-rows redraw.
#include "platform/sdl/frame_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::sdl {
namespace {

// Scales a palette-indexed frame to 32-bit pixels and redoes only what changed since the last one.
// Draw calls Plan when the size or layout differs, and Plan works out for both axes which source
// texels each target pixel takes. Changed source rows go through ScaleRow, which stretches them
// sideways; Draw then blends them downwards into the target rows. Both results of the sideways
// step are kept between frames, so an unchanged row can still be blended with a changed neighbour.
constexpr int kWeightBits = 7;
static_assert(kWeightOne == 1 << kWeightBits);
static_assert(std::endian::native == std::endian::little, "pixels are taken apart byte by byte");

// A pixel's four components times a weight, into 16-bit slots (B, G, R, A in memory order).
inline void Spread(std::uint32_t c, std::uint16_t weight, std::uint16_t* to) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint16_t>(((c >> (8 * i)) & 0xFFu) * weight);
}

// The two weights must add up to 128: the largest sum is then 255 * 128 = 32640, which fits the
// 16-bit slot.
inline void SpreadMix(std::uint32_t c, std::uint32_t d, std::uint16_t wc, std::uint16_t wd, std::uint16_t* to) {
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<std::uint16_t>(((c >> (8 * i)) & 0xFFu) * wc + ((d >> (8 * i)) & 0xFFu) * wd);
}

// SDL's sample positions: 16.16 fixed point, the first pixel centre at half a step, less half
// a texel; before the first texel the first one alone, past the last but one the last one alone.
AxisTap LinearTap(int i, int p, std::int64_t step, std::int64_t start) {
    AxisTap tap;
    const std::int64_t at = start + i * step;
    if (at < 0 || p < 2) return tap;
    const auto index = static_cast<int>(at >> 16);
    // A pair needs a texel after the first, so p - 2 is the last index that can start one.
    if (index > p - 2) {
        tap.first = tap.second = p - 1;
        return tap;
    }
    tap.first = index;
    tap.second = index + 1;
    // Keeps the top seven bits of the fraction: at 0x1C000, which is 1.75, index is 1 and the
    // weight of the second texel 96 of 128.
    tap.weight = static_cast<std::uint16_t>((at >> (16 - kWeightBits)) & (kWeightOne - 1));
    return tap;
}

}  // namespace

std::vector<AxisTap> AxisTaps(int s, int p, int t, bool linear) {
    std::vector<AxisTap> taps(static_cast<std::size_t>(std::max(t, 0)));
    if (s <= 0 || p <= 0 || t <= 0) return taps;
    const int k = std::max(1, p / s);  // texels of the prescale per source texel
    const std::int64_t step = (std::int64_t{p} << 16) / t;
    const std::int64_t start = ((step + 1) >> 1) - 0x8000;
    for (int i = 0; i < t; ++i) {
        AxisTap& tap = taps[static_cast<std::size_t>(i)];
        if (!linear) {
            // Nearest texel, rounded down: 2 source texels over 5 pixels give 0, 0, 0, 1, 1. The
            // 64-bit product keeps i * s from overflowing.
            tap.first = tap.second = static_cast<int>(static_cast<std::int64_t>(i) * s / t);
            continue;
        }
        tap = LinearTap(i, p, step, start);
        // Back from prescaled to source texels. With s = 2, p = 4 and t = 8, pixel 3 falls between
        // prescaled texels 1 and 2, so it mixes source texels 0 and 1 with weight 32; pixel 1
        // falls between 0 and 1, both in source texel 0.
        tap.first /= k;
        tap.second /= k;
        if (tap.first == tap.second) tap.weight = 0;
    }
    return taps;
}

// Refills every buffer for the new sizes, which discards the last frame. Draw must therefore
// redraw all rows after it, and does so by setting all.
void FrameScaler::Plan(Size source, const Layout& layout) {
    source_ = source;
    layout_ = layout;
    xTaps_ = AxisTaps(source.w, layout.prescale.w, layout.target.w, layout.linear);
    yTaps_ = AxisTaps(source.h, layout.prescale.h, layout.target.h, layout.linear);
    const auto sw = static_cast<std::size_t>(source.w), sh = static_cast<std::size_t>(source.h);
    const auto tw = static_cast<std::size_t>(layout.target.w), th = static_cast<std::size_t>(layout.target.h);
    shown_.assign(sw * sh, 0);
    wide_.assign(sh * tw * 4, 0);
    rows_.assign(sh * tw, 0);
    out_.assign(tw * th, 0);
    rowDirty_.assign(sh, 1);
}

void FrameScaler::ScaleRow(int sy) {
    const std::size_t tw = static_cast<std::size_t>(layout_.target.w);
    const std::uint8_t* src = shown_.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(source_.w);
    std::uint16_t* wide = wide_.data() + static_cast<std::size_t>(sy) * tw * 4;
    std::uint32_t* row = rows_.data() + static_cast<std::size_t>(sy) * tw;
    const AxisTap* tap = xTaps_.data();
    const std::uint32_t* pal = palette_.data();
    for (std::size_t x = 0; x < tw; ++x, ++tap, wide += 4) {
        // Compares with the pixel to the left, so x > 0 has to be tested before tap[-1] is read.
        if (x > 0 && tap->weight == 0 && tap[-1].weight == 0 && tap->first == tap[-1].first) {
            std::memcpy(wide, wide - 4, 4 * sizeof(std::uint16_t));  // the same texel blown up
            row[x] = row[x - 1];
            continue;
        }
        const std::uint32_t a = pal[src[tap->first]];
        if (tap->weight == 0) {
            // Even a single texel is stored times 128, so that Draw can shift by the same 14 bits
            // whichever kind of tap filled the slot.
            Spread(a, kWeightOne, wide);
            row[x] = a;
        } else {
            SpreadMix(a, pal[src[tap->second]], static_cast<std::uint16_t>(kWeightOne - tap->weight),
                      tap->weight, wide);
            std::uint32_t c = 0;
            for (int i = 0; i < 4; ++i) c |= static_cast<std::uint32_t>(wide[i] >> kWeightBits) << (8 * i);
            row[x] = c;
        }
    }
}

// Returns the target rows it rewrote, as runs from top to bottom; empty when nothing changed or a
// size is not positive. The list is a member that the next call clears, so use it before then.
const std::vector<RowRun>& FrameScaler::Draw(const std::uint8_t* indices, Size source,
                                             const Palette32& palette, const Layout& layout) {
    runs_.clear();
    if (source.w <= 0 || source.h <= 0 || layout.target.w <= 0 || layout.target.h <= 0) return runs_;
    bool all = !valid_;
    if (all || source != source_ || layout != layout_) {
        Plan(source, layout);
        all = true;
    }
    // The same indices show other colours under a new palette, so comparing indices alone would
    // miss the change.
    if (palette != palette_) {
        palette_ = palette;
        all = true;
    }
    valid_ = true;
    const auto sw = static_cast<std::size_t>(source.w);
    bool any = false;
    for (int sy = 0; sy < source.h; ++sy) {
        std::uint8_t* shown = shown_.data() + static_cast<std::size_t>(sy) * sw;
        const std::uint8_t* now = indices + static_cast<std::size_t>(sy) * sw;
        const bool dirty = all || std::memcmp(shown, now, sw) != 0;
        rowDirty_[static_cast<std::size_t>(sy)] = dirty;
        if (!dirty) continue;
        std::memcpy(shown, now, sw);
        ScaleRow(sy);
        any = true;
    }
    if (!any) return runs_;

    const auto tw = static_cast<std::size_t>(layout.target.w);
    for (int y = 0; y < layout.target.h; ++y) {
        const AxisTap& tap = yTaps_[static_cast<std::size_t>(y)];
        // A target row depends on up to two source rows, and either one being dirty is enough to
        // redo it.
        if (!rowDirty_[static_cast<std::size_t>(tap.first)] && !rowDirty_[static_cast<std::size_t>(tap.second)])
            continue;
        std::uint32_t* out = out_.data() + static_cast<std::size_t>(y) * tw;
        if (tap.weight == 0) {
            std::memcpy(out, rows_.data() + static_cast<std::size_t>(tap.first) * tw, tw * sizeof(std::uint32_t));
        } else {
            const std::uint16_t* a = wide_.data() + static_cast<std::size_t>(tap.first) * tw * 4;
            const std::uint16_t* b = wide_.data() + static_cast<std::size_t>(tap.second) * tw * 4;
            // Each step multiplied by weights adding up to 128, so white peaks at 32640 * 128 =
            // 4177920, and shifting by 14 gives exactly 255.
            const std::uint32_t wa = kWeightOne - tap.weight, wb = tap.weight;
            auto* bytes = reinterpret_cast<std::uint8_t*>(out);  // B G R A, as the pixels lie in memory
            for (std::size_t i = 0; i < tw * 4; ++i)
                bytes[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb) >> (2 * kWeightBits));
        }
        // Adjoining rows share a run: rewritten rows 4, 5, 6 and 9 become {4, 3} and {9, 1}.
        if (!runs_.empty() && runs_.back().first + runs_.back().count == y) ++runs_.back().count;
        else runs_.push_back({y, 1});
    }
    return runs_;
}

}  // namespace platform::sdl
