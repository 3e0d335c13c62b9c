// SPDX-License-Identifier: MIT
// platform/sdl/notice_overlay.cpp: finding room for a notice in the window and drawing its glyphs.
#include "platform/sdl/notice_overlay.h"

#include <algorithm>

#include "platform/fonts/builtin_fonts.h"

namespace platform::sdl {
namespace {

constexpr int kGlyphW = 8, kGlyphH = 16;
constexpr int kPadding = 4;         // font pixels around the text, inside the box
constexpr int kMargin = 6;          // font pixels from the picture's corner to the box
constexpr int kRowsPerScale = 240;  // window rows per step of the glyph scale in a band: 3 at 720
constexpr int kRowsPerScaleOver = 480;       // over the picture: 2 at 960, fullscreen on 1280 x 960
constexpr std::uint32_t kInk = 0xFFF0F0A0u;  // pale yellow
constexpr unsigned kShade = 1;  // over the picture the box darkens what is under it to half
constexpr const char* kCut = "...";

// UTF-8 to code page 437 as far as the notices need: ASCII as it is, anything else as '?'.
std::string ToCp437(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c >= 0x20 ? static_cast<char>(c) : '?';
            continue;
        }
        out += '?';
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

int BoxWidth(std::size_t glyphs, int scale) {
    return (static_cast<int>(glyphs) * kGlyphW + 2 * kPadding) * scale;
}
int BoxHeight(int scale) { return (kGlyphH + 2 * kPadding) * scale; }

// The largest scale up to most at which the whole line fits in room, or 0.
int FitScale(std::size_t glyphs, Size room, int most) {
    for (int s = most; s >= 1; --s)
        if (BoxWidth(glyphs, s) + 2 * kMargin * s <= room.w && BoxHeight(s) <= room.h) return s;
    return 0;
}

}  // namespace

NoticeBox PlaceNotice(const std::string& text, Size window, Rect picture) {
    NoticeBox notice;
    notice.glyphs = ToCp437(text);
    if (window.w <= 0 || window.h <= 0 || picture.w <= 0 || picture.h <= 0 || notice.glyphs.empty())
        return notice;
    const int most = std::max(1, window.h / kRowsPerScale);
    // A band is taken only where its letters are no smaller than they would be over the picture.
    const int over = std::max(1, window.h / kRowsPerScaleOver);
    const std::size_t n = notice.glyphs.size();
    // The bands: below the picture first (where a subtitle is read), then above, then beside.
    const int below = window.h - (picture.y + picture.h),
              right = window.w - (picture.x + picture.w);
    const struct {
        Rect band;
        bool beside;
    } bands[] = {{{0, picture.y + picture.h, window.w, below}, false},
                 {{0, 0, window.w, picture.y}, false},
                 {{picture.x + picture.w, 0, right, window.h}, true},
                 {{0, 0, picture.x, window.h}, true}};
    for (const auto& [band, beside] : bands) {
        if (band.w <= 0 || band.h <= 0) continue;
        const int s = FitScale(n, {band.w, band.h}, most);
        if (s < over) continue;
        notice.scale = s;
        const int w = BoxWidth(n, s), h = BoxHeight(s);
        // Under or over the picture: level with its left edge; beside it: at its foot.
        const int x =
            beside ? band.x + kMargin * s
                   : std::clamp(picture.x + kMargin * s, kMargin * s, window.w - kMargin * s - w);
        const int y = beside ? picture.y + picture.h - h - kMargin * s : band.y + (band.h - h) / 2;
        notice.box = {x, std::max(band.y, y), w, h};
        return notice;
    }
    // No band holds it: small, over the picture's bottom edge.
    notice.overPicture = true;
    int scale = over;
    const auto room = [&](int s) { return picture.w - 2 * kMargin * s; };
    while (scale > 1 && BoxWidth(n, scale) > room(scale)) --scale;
    if (BoxWidth(n, scale) > room(scale)) {
        const int fit = (room(scale) / scale - 2 * kPadding) / kGlyphW;
        const auto keep = static_cast<std::size_t>(std::max(0, fit - 3));
        notice.glyphs = kCut + notice.glyphs.substr(n - std::min(keep, n));
    }
    notice.scale = scale;
    const int w = std::min(BoxWidth(notice.glyphs.size(), scale), picture.w);
    const int h = std::min(BoxHeight(scale), picture.h);
    notice.box = {picture.x + std::min(kMargin * scale, picture.w - w),
                  picture.y + picture.h - h - std::min(kMargin * scale, picture.h - h), w, h};
    return notice;
}

void DrawNotice(const NoticeBox& notice, int firstRow, int rows, std::uint32_t* pixels,
                std::size_t pitchPixels) {
    const Rect& box = notice.box;
    const int from = std::max(firstRow, box.y), to = std::min(firstRow + rows, box.y + box.h);
    const int s = notice.scale;
    for (int y = from; y < to; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y - firstRow) * pitchPixels + box.x;
        for (int x = 0; x < box.w; ++x) {
            const std::uint32_t c = row[x];
            row[x] = 0xFF000000u | ((c >> kShade) & 0x7F7F7Fu);
        }
        const int fy = (y - box.y) / s - kPadding;  // font row
        if (fy < 0 || fy >= kGlyphH) continue;
        for (std::size_t g = 0; g < notice.glyphs.size(); ++g) {
            const std::uint8_t bits = kBuiltinFont8x16
                [static_cast<std::size_t>(static_cast<unsigned char>(notice.glyphs[g])) * kGlyphH +
                 static_cast<std::size_t>(fy)];
            for (int bit = 0; bit < kGlyphW; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                const int x0 = (kPadding + static_cast<int>(g) * kGlyphW + bit) * s;
                for (int dx = 0; dx < s && x0 + dx < box.w; ++dx) row[x0 + dx] = kInk;
            }
        }
    }
}

}  // namespace platform::sdl
