// SPDX-License-Identifier: MIT
// platform/picture/frame_scaler.cpp: the taps of the two-step scaling and the changed-rows redraw.
#include "platform/picture/frame_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::picture {
namespace {

// Scales indexed pictures by table: Plan works out one tap per output column and row, WideRow
// blends a source row across, and OutputRow blends or rounds such rows down to bytes. DrawInto
// compares the new source with the copy in shown_, marks the rows that differ and rewrites the
// output rows that draw on them; Draw does the same into out_. A new size, layout or palette, or a
// cleared valid_, redoes everything. WideRow reads only shown_ and palette_, so both must be
// current before an output row is made.
constexpr int kWeightBits = 7;
static_assert(kWeightOne == 1 << kWeightBits);
static_assert(std::endian::native == std::endian::little, "pixels are taken apart byte by byte");

// A pixel's four components times a weight, into 16-bit slots (B, G, R, A in memory order).
inline void Spread(std::uint32_t c, std::uint16_t weight, std::uint16_t* to) {
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<std::uint16_t>(((c >> (8 * i)) & 0xFFu) * weight);
}

inline void SpreadMix(std::uint32_t c, std::uint32_t d, std::uint16_t wc, std::uint16_t wd,
                      std::uint16_t* to) {
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<std::uint16_t>(((c >> (8 * i)) & 0xFFu) * wc +
                                           ((d >> (8 * i)) & 0xFFu) * wd);
}

// SDL's sample positions: 16.16 fixed point, the first pixel centre at half a step, less half
// a texel; before the first texel the first one alone, past the last but one the last one alone.
AxisTap LinearTap(int i, int p, std::int64_t step, std::int64_t start) {
    AxisTap tap;
    const std::int64_t at = start + i * step;
    // The default tap, texel 0 with weight 0, serves for positions before the first centre and for
    // an axis of a single texel.
    if (at < 0 || p < 2) return tap;
    const auto index = static_cast<int>(at >> 16);
    // Keeps index + 1 within the axis: from the last texel on there is no neighbour to blend with.
    if (index > p - 2) {
        tap.first = tap.second = p - 1;
        return tap;
    }
    tap.first = index;
    tap.second = index + 1;
    // The top 7 of the 16 fraction bits, so a fraction of 0x8000 gives 64. The result is at most
    // 127 and second never gets the full weight.
    tap.weight = static_cast<std::uint16_t>((at >> (16 - kWeightBits)) & (kWeightOne - 1));
    return tap;
}

}  // namespace

// Taps are found in prescaled texels and then divided back to source texels, so the prescaled
// picture is never built. With s = 2, p = 4, t = 3 the step is 87381 and the start 10923. The taps
// before division are 0-1, 1-2 and 2-3 with weights 21, 64 and 106; with k = 2 they become 0-0,
// 0-1 and 1-1, and only the middle one still blends.
std::vector<AxisTap> AxisTaps(int s, int p, int t, bool linear) {
    std::vector<AxisTap> taps(static_cast<std::size_t>(std::max(t, 0)));
    if (s <= 0 || p <= 0 || t <= 0) return taps;
    const int k = std::max(1, p / s);  // texels of the prescale per source texel
    const std::int64_t step = (std::int64_t{p} << 16) / t;
    const std::int64_t start = ((step + 1) >> 1) - 0x8000;
    for (int i = 0; i < t; ++i) {
        AxisTap& tap = taps[static_cast<std::size_t>(i)];
        if (!linear) {
            // i is below t, so the index stays below s; the 64-bit product cannot overflow.
            tap.first = tap.second = static_cast<int>(static_cast<std::int64_t>(i) * s / t);
            continue;
        }
        tap = LinearTap(i, p, step, start);
        tap.first /= k;
        tap.second /= k;
        // Both texels came from the same source texel, so a blend would change nothing. Weight 0
        // lets WideRow and OutputRow take their shorter paths.
        if (tap.first == tap.second) tap.weight = 0;
    }
    return taps;
}

namespace {

// The vertical blend of two scaled-across rows into n components (n / 4 pixels) of bytes:
// (a * wa + b * wb) >> 14, with wa + wb = kWeightOne. Both factors fit 16-bit lanes (a, b at
// most 255 * 128), so the products and their sum come from one multiply-add per pair.
void BlendRows(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t wa, std::uint32_t wb,
               std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each 32-bit lane holds wa low and wb high, matching the a, b pairs the unpacking makes. The
    // multiply-add is signed, which holds because 255 * 128 = 32640 is below 32768. After the
    // shift a component is at most 255, so neither pack saturates.
    const __m128i weights = _mm_set1_epi32(static_cast<int>(wb << 16 | wa));
    for (; i + 16 <= n; i += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8));
        const auto blend = [&](__m128i x, __m128i y) {
            const __m128i lo =
                _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights), 2 * kWeightBits);
            const __m128i hi =
                _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights), 2 * kWeightBits);
            return _mm_packs_epi32(lo, hi);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(blend(a0, b0), blend(a1, b1)));
    }
#endif
    // Finishes the components left over from the blocks of 16, or does the whole row without SSE2,
    // with the same arithmetic and therefore the same bytes.
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb) >> (2 * kWeightBits));
}

// A scaled-across row rounded down to pixels: every component >> kWeightBits.
void RoundRow(const std::uint16_t* wide, std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i lo = _mm_srli_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i)), kWeightBits);
        const __m128i hi = _mm_srli_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 8)), kWeightBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(wide[i] >> kWeightBits);
}

}  // namespace

// Sizes must be positive, which DrawInto checks beforehand. The zeroed shown_ is no real picture,
// so the caller has to treat every source row as changed after this.
void FrameScaler::Plan(Size source, const Layout& layout) {
    source_ = source;
    layout_ = layout;
    xTaps_ = AxisTaps(source.w, layout.prescale.w, layout.target.w, layout.linear);
    yTaps_ = AxisTaps(source.h, layout.prescale.h, layout.target.h, layout.linear);
    const auto sw = static_cast<std::size_t>(source.w), sh = static_cast<std::size_t>(source.h);
    const auto tw = static_cast<std::size_t>(layout.target.w);
    shown_.assign(sw * sh, 0);
    for (auto& wide : wide_) wide.assign(tw * 4, 0);
    wideRow_[0] = wideRow_[1] = -1;
    // DrawInto moves out_ aside around this call and puts it back, so the picture survives there.
    out_.clear();
    rowDirty_.assign(sh, 1);
}

const std::uint16_t* FrameScaler::WideRow(int sy) {
    // A blending tap names two neighbouring source rows, one even and one odd. They land in
    // different slots, so fetching the second does not overwrite the first while OutputRow holds
    // both pointers.
    const auto slot = static_cast<std::size_t>(sy & 1);
    std::uint16_t* wide = wide_[slot].data();
    // Successive output rows often share source rows; an enlarged picture thus scales each one
    // across once, not once per output row.
    if (wideRow_[slot] == sy) return wide;
    wideRow_[slot] = sy;
    const std::size_t tw = static_cast<std::size_t>(layout_.target.w);
    const std::uint8_t* src =
        shown_.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(source_.w);
    const AxisTap* tap = xTaps_.data();
    const std::uint32_t* pal = palette_.data();
    std::uint16_t* to = wide;
    for (std::size_t x = 0; x < tw; ++x, ++tap, to += 4) {
        // The test on both weights matters: a blended neighbour with the same first texel has
        // another colour and must not be copied.
        if (x > 0 && tap->weight == 0 && tap[-1].weight == 0 && tap->first == tap[-1].first) {
            std::memcpy(to, to - 4, 4 * sizeof(std::uint16_t));  // the same texel blown up
            continue;
        }
        const std::uint32_t a = pal[src[tap->first]];
        if (tap->weight == 0) {
            Spread(a, kWeightOne, to);
        } else {
            SpreadMix(a, pal[src[tap->second]],
                      static_cast<std::uint16_t>(kWeightOne - tap->weight), tap->weight, to);
        }
    }
    return wide;
}

void FrameScaler::OutputRow(int y, std::uint32_t* out) {
    const AxisTap& tap = yTaps_[static_cast<std::size_t>(y)];
    const std::size_t n = static_cast<std::size_t>(layout_.target.w) * 4;
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);  // B G R A, as the pixels lie in memory
    // One source row is enough here, so the vertical multiplication is skipped: 255 * 128 >> 7
    // gives 255 again.
    if (tap.weight == 0) {
        RoundRow(WideRow(tap.first), bytes, n);
        return;
    }
    const std::uint16_t* a = WideRow(tap.first);
    const std::uint16_t* b = WideRow(tap.second);
    BlendRows(a, b, kWeightOne - tap.weight, tap.weight, bytes, n);
}

const std::vector<RowRun>& FrameScaler::Draw(const std::uint8_t* indices, Size source,
                                             const Palette32& palette, const Layout& layout) {
    if (source != source_ || layout != layout_) valid_ = false;
    const auto size = static_cast<std::size_t>(std::max(0, layout.target.w)) *
                      static_cast<std::size_t>(std::max(0, layout.target.h));
    if (!valid_ || out_.size() != size) {
        // The new picture starts out zeroed, so no old row can be reused; clearing valid_ makes
        // DrawInto write them all.
        std::vector<std::uint32_t> fresh(size, 0);
        valid_ = false;
        DrawInto(indices, source, palette, layout, fresh.data(),
                 static_cast<std::size_t>(std::max(0, layout.target.w)));
        out_ = std::move(fresh);  // after Plan, which forgets out_
        return runs_;
    }
    return DrawInto(indices, source, palette, layout, out_.data(),
                    static_cast<std::size_t>(layout.target.w));
}

const std::vector<RowRun>& FrameScaler::DrawInto(const std::uint8_t* indices, Size source,
                                                 const Palette32& palette, const Layout& layout,
                                                 std::uint32_t* target, std::size_t pitchPixels) {
    // Callers get a reference to this list, so a result lasts only until the next Draw or
    // DrawInto.
    runs_.clear();
    if (source.w <= 0 || source.h <= 0 || layout.target.w <= 0 || layout.target.h <= 0)
        return runs_;
    bool all = !valid_;
    if (all || source != source_ || layout != layout_) {
        std::vector<std::uint32_t> keep = std::move(out_);
        Plan(source, layout);
        out_ = std::move(keep);
        all = true;
    }
    // One changed colour may occur in any row while the indices stay equal, so comparing rows
    // would miss it.
    if (palette != palette_) {
        palette_ = palette;
        all = true;
    }
    valid_ = true;
    // The cache is keyed by row number alone and cannot tell that the contents behind a number
    // changed.
    wideRow_[0] = wideRow_[1] = -1;  // the source or the palette may have moved on
    const auto sw = static_cast<std::size_t>(source.w);
    bool any = false;
    for (int sy = 0; sy < source.h; ++sy) {
        std::uint8_t* shown = shown_.data() + static_cast<std::size_t>(sy) * sw;
        const std::uint8_t* now = indices + static_cast<std::size_t>(sy) * sw;
        // When all is set the comparison is skipped, but the row is still copied, so shown_
        // matches the source for the next frame.
        const bool dirty = all || std::memcmp(shown, now, sw) != 0;
        rowDirty_[static_cast<std::size_t>(sy)] = dirty;
        if (!dirty) continue;
        std::memcpy(shown, now, sw);
        any = true;
    }
    if (!any) return runs_;

    for (int y = 0; y < layout.target.h; ++y) {
        const AxisTap& tap = yTaps_[static_cast<std::size_t>(y)];
        // A changed source row also affects output rows that use it only as their second texel, so
        // both ends are tested.
        if (!rowDirty_[static_cast<std::size_t>(tap.first)] &&
            !rowDirty_[static_cast<std::size_t>(tap.second)])
            continue;
        OutputRow(y, target + static_cast<std::size_t>(y) * pitchPixels);
        // Extends the last run when y follows it directly: rows 10, 11, 12 and 20 become {10, 3}
        // and {20, 1}.
        if (!runs_.empty() && runs_.back().first + runs_.back().count == y) ++runs_.back().count;
        else runs_.push_back({y, 1});
    }
    return runs_;
}

// Rebuilds rows from shown_ and palette_, without needing the source again; after Invalidate it
// writes nothing until the next draw. The range is clipped to the picture, and the first row that
// survives clipping goes to the start of to.
void FrameScaler::DrawRows(int first, int count, std::uint32_t* to, std::size_t pitchPixels) {
    if (!valid_) return;
    const int end = std::min(first + count, layout_.target.h);
    for (int y = std::max(0, first); y < end; ++y, to += pitchPixels) OutputRow(y, to);
}

}  // namespace platform::picture
