// SPDX-License-Identifier: MIT
// tools/make_intro_picture.cpp: draws the start-up picture and writes it as a 256-colour PCX file.
//
// Usage: make_intro_picture OUT.pcx
// Everything is computed in full colour, reduced to the 6-bit DAC, then to 256 colours.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Paints a 320 x 200 picture in layers on one canvas of floating-point colours, then turns it into
// palette indices and packs those into bytes for the output file. Each drawing step blends with or
// adds to what is already on the canvas, so the order of calls in main decides what covers what.
// Shapes are mostly tested by distance at 16 points per pixel, which gives soft edges. Light may
// push a channel above 1 until the reduction clamps it. The only randomness is a hash of fixed
// seeds, so the layout of the stars repeats from run to run.
constexpr int kW = 320;
constexpr int kH = 200;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r = 0, g = 0, b = 0;  // 0..1, may go above 1 before clamping
};
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Colour Mix(Colour a, Colour b, double t) { return a * (1 - t) + b * t; }
Colour Rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Eases from 0 at e0 to 1 at e1, flat at both ends. The edges must differ, but e0 may be the
// larger: Smooth(3, -1, v) gives 0 at v = 3, 0.5 at v = 1 and 1 at v = -1.
double Smooth(double e0, double e1, double v) {
    const double t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Stop {
    double at;
    Colour colour;
};
// Needs at least one stop, in rising order of `at`. Values outside the stops take the end colours;
// between two stops the blend is eased, so the colour changes slowest at the stops themselves.
Colour Ramp(const std::vector<Stop>& stops, double t) {
    if (t <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            return Mix(stops[i - 1].colour, stops[i].colour, Smooth(0, 1, u));
        }
    }
    return stops.back().colour;
}

// Both multipliers are odd and each xor-shift can be undone, so different seeds never give the
// same result.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
// Keeps 24 bits and divides by 2^24, so the result is at least 0 and always below 1. That lets
// callers scale it to a size and use it as an index without a bounds check.
double Unit(std::uint32_t seed) { return (Hash(seed) & 0xFFFFFF) / double(0x1000000); }

using Canvas = std::vector<Colour>;

// ---- Background: a sunset sky with stars, a striped sun and a grid floor ----

constexpr double kHorizon = 136.0;

Colour Sky(double x, double y) {
    static const std::vector<Stop> sky = {
        {0.00, Rgb8(4, 2, 22)},     {0.30, Rgb8(22, 8, 70)},    {0.58, Rgb8(88, 20, 120)},
        {0.80, Rgb8(190, 46, 120)}, {0.93, Rgb8(250, 110, 90)}, {1.00, Rgb8(255, 180, 90)},
    };
    Colour c = Ramp(sky, y / kHorizon);
    // The sun sits on the horizon; its lower half is cut into narrowing bands.
    const double sx = 160, sy = kHorizon - 4, radius = 46;
    // Pixels are 1.2 times taller than wide on a 4:3 screen.
    const double d = std::hypot(x - sx, (y - sy) * 1.2);
    // Beyond the disc and a 10 pixel halo the sky is left as it is.
    if (d < radius + 10) {
        const double t = Clamp01((y - (sy - radius)) / (radius * 1.2));
        const Colour sun = Mix(Rgb8(255, 240, 140), Rgb8(255, 70, 120), t);
        // Falls from 1 to 0 between 45.5 and 46.5 pixels from the centre, which softens the rim.
        double cover = Clamp01(radius + 0.5 - d);
        // Bands start at row 112, one every 9 rows. The gap grows with depth, so the cuts are
        // about 1.1, 2 and 2.9 pixels high at rows 112, 121 and 130; inside them the sky shows
        // through.
        const double below = y - (sy - 20);
        if (below > 0) {
            const double period = 9.0;
            const double gap = 1.0 + below / 11.0;
            if (std::fmod(below, period) < gap) cover = 0;
        }
        c = Mix(c, sun, cover);
        c = c + Rgb8(255, 90, 120) * (0.22 * std::exp(-std::pow(std::max(0.0, d - radius) / 8, 2)) *
                                      (d > radius ? 1 : 0));
    }
    return c;
}

// Needs y below the horizon line, as dy is a divisor; the nearest sample the background takes is
// 0.125 below it. Depth is inverse to dy: 40 rows down it is 1 and a grid cell is 36 pixels wide,
// 10 rows down it is 4 and a cell is 9 pixels wide.
Colour Floor(double x, double y) {
    const double dy = y - kHorizon;
    const double depth = 40.0 / dy;              // distance of this row from the eye
    const double wx = (x - 160) * depth / 36.0;  // across, in grid cells
    const double wz = depth * 1.6 + 0.35;        // along, in grid cells
    const double fade = Smooth(0, 30, dy);       // lines melt into the haze far away
    // Gives 1 on a whole number and falls to 0 at `width` cells away, so grid lines lie at the
    // integers.
    const auto line = [](double v, double width) {
        const double f = std::fabs(v - std::round(v));
        return Clamp01(1 - f / width);
    };
    // Lines widen with depth because a pixel covers more of a cell there. Half a cell is the cap,
    // since no point is farther than that from a line.
    const double widthX = std::min(0.5, 0.04 * depth + 0.02);
    // Along the floor one row spans about 0.04 * depth * depth cells, so this width has to grow
    // with the square.
    const double widthZ = std::min(0.5, 0.05 * depth * depth / 4 + 0.02);
    const double g = std::max(line(wx, widthX), line(wz, widthZ)) * fade;
    const Colour ground = Mix(Rgb8(60, 10, 70), Rgb8(8, 2, 26), Smooth(0, 64, dy));
    const Colour grid = Mix(Rgb8(255, 120, 220), Rgb8(120, 200, 255), Smooth(0, 60, dy));
    Colour c = Mix(ground, grid, g);
    // The sun's glow on the floor near the horizon.
    const double glow = 0.35 * std::exp(-dy / 5.0) * std::exp(-std::pow((x - 160) / 70, 2));
    c = c + Rgb8(255, 80, 110) * glow;
    return c;
}

// Overwrites every pixel, so it has to come before the other layers. The canvas must already hold
// kW * kH entries.
void DrawBackground(Canvas& img) {
    constexpr int kSamples = 4;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Colour sum;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double fx = x + (sx + 0.5) / kSamples, fy = y + (sy + 0.5) / kSamples;
                    // Choosing per sample, not per pixel, keeps the rule that Floor never sees a
                    // point at or above the horizon.
                    sum = sum + (fy < kHorizon ? Sky(fx, fy) : Floor(fx, fy));
                }
            }
            img[y * kW + x] = sum * (1.0 / (kSamples * kSamples));
        }
    }
    // Stars, thinning out toward the horizon; the bright few get a little cross.
    for (std::uint32_t i = 0; i < 170; ++i) {
        const int x = int(Unit(i * 3 + 1) * kW);
        // The power pulls values toward 0: a middling 0.5 becomes 0.33, or row 30. The largest row
        // is 91, which keeps stars just above the sun, whose top is near row 94.
        const int y = int(std::pow(Unit(i * 3 + 2), 1.6) * 92);
        // Cubing makes most stars faint. Passing the 0.8 test below takes a draw above about 0.9,
        // so roughly one star in ten gets a cross.
        const double b = 0.25 + 0.75 * std::pow(Unit(i * 3 + 3), 3);
        Colour& p = img[y * kW + x];
        p = Mix(p, Rgb8(230, 235, 255), b);
        // Keeps the four neighbours on the canvas. The row below needs no test, because stars end
        // at row 91.
        if (b > 0.8 && x > 1 && x < kW - 2 && y > 1) {
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                Colour& q = img[(y + dy) * kW + x + dx];
                q = Mix(q, Rgb8(200, 210, 255), 0.45);
            }
        }
    }
}

// ---- Lettering: thick strokes around a skeleton, bevelled and chromed ----

struct Segment {
    double x0, y0, x1, y1;
};
struct Glyph {
    double width;                  // advance, in letter heights
    std::vector<Segment> strokes;  // in a box of width x 1, y down
};

// An arc as short segments, angles in degrees, 0 pointing right, clockwise on screen.
void Arc(std::vector<Segment>& out, double cx, double cy, double rx, double ry, double from,
         double to) {
    constexpr int kSteps = 10;
    for (int i = 0; i < kSteps; ++i) {
        const double a0 = (from + (to - from) * i / kSteps) * kPi / 180;
        const double a1 = (from + (to - from) * (i + 1) / kSteps) * kPi / 180;
        out.push_back({cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                       cy + ry * std::sin(a1)});
    }
}

// Returns the skeleton of one character. One without a case gets no strokes but keeps the default
// width, so it leaves a blank space.
Glyph Letter(char c) {
    Glyph g{0.78, {}};
    auto& s = g.strokes;
    switch (c) {
        case 'F': s = {{0, 0, 0, 1}, {0, 0, 0.72, 0}, {0, 0.47, 0.56, 0.47}}; break;
        case 'I':
            g.width = 0.1;
            s = {{0.05, 0, 0.05, 1}};
            break;
        case 'Z': s = {{0, 0, 0.74, 0}, {0.74, 0, 0, 1}, {0, 1, 0.74, 1}}; break;
        case 'L':
            s = {{0, 0, 0, 1}, {0, 1, 0.7, 1}};
            g.width = 0.72;
            break;
        case 'A': s = {{0, 1, 0.39, 0}, {0.39, 0, 0.78, 1}, {0.17, 0.64, 0.61, 0.64}}; break;
        case 'R':
            s = {{0, 1, 0, 0}, {0, 0, 0.46, 0}, {0.46, 0.5, 0, 0.5}, {0.36, 0.5, 0.74, 1}};
            // The bowl runs from (0.46, 0) round the right side to (0.46, 0.5), meeting the ends
            // of the two horizontal strokes.
            Arc(s, 0.46, 0.25, 0.28, 0.25, -90, 90);
            break;
        case 'K': s = {{0, 0, 0, 1}, {0.72, 0, 0.02, 0.6}, {0.27, 0.39, 0.74, 1}}; break;
        case 'V':
            s = {{0, 0, 0.32, 1}, {0.32, 1, 0.64, 0}};
            g.width = 0.64;
            break;
        case '1':
            s = {{0.06, 0.2, 0.3, 0}, {0.3, 0, 0.3, 1}};
            g.width = 0.34;
            break;
        case '3':
            g.width = 0.6;
            // The two arcs end 0.04 apart near the middle, close enough for the stroke width to
            // join them, and stop short of 180 degrees to leave the left side open.
            Arc(s, 0.3, 0.26, 0.3, 0.26, -160, 90);
            Arc(s, 0.3, 0.74, 0.3, 0.26, -90, 160);
            break;
        case '.':
            // A segment of no length; the stroke width around it makes the round dot.
            s = {{0.03, 1, 0.03, 1}};
            g.width = 0.06;
            break;
        default: break;
    }
    return g;
}

// Projects the point on the segment and clamps to its ends, so a thickened stroke has round caps.
// A segment of no length would divide by zero and is measured from its start point instead.
double SegmentDistance(const Segment& s, double x, double y) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? Clamp01(((x - s.x0) * dx + (y - s.y0) * dy) / len2) : 0;
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

struct Word {
    std::vector<Segment> strokes;  // in pixels
    double stroke;                 // half width, in pixels
    double top, height;
};

// Lays out text from (x, top) with letters `height` pixels high, slanted to the right.
Word Layout(const char* text, double x, double top, double height, double spacing, double stroke,
            double slant) {
    Word w{{}, stroke, top, height};
    for (const char* p = text; *p != 0; ++p) {
        const Glyph g = Letter(*p);
        for (const Segment& s : g.strokes) {
            const auto place = [&](double gx, double gy) {
                // The slant moves the top of a letter and leaves the baseline in place: at height
                // 44 and slant 0.18 the top shifts right by 7.9 pixels.
                return std::pair{x + gx * height + (1 - gy) * height * slant, top + gy * height};
            };
            const auto [x0, y0] = place(s.x0, s.y0);
            const auto [x1, y1] = place(s.x1, s.y1);
            w.strokes.push_back({x0, y0, x1, y1});
        }
        // Moves on only after all strokes are placed, because `place` reads x by reference.
        x += g.width * height + spacing;
    }
    return w;
}

// The nearest stroke wins, so crossing strokes merge into one shape without a seam. A word with no
// strokes is far away everywhere and draws nothing.
double WordDistance(const Word& w, double x, double y) {
    double d = 1e9;
    for (const Segment& s : w.strokes) d = std::min(d, SegmentDistance(s, x, y));
    return d - w.stroke;  // negative inside the letters
}

// The chrome face: sky blue above a dark horizon line, molten gold below it.
Colour Chrome(double v) {
    static const std::vector<Stop> chrome = {
        {0.00, Rgb8(255, 255, 255)}, {0.18, Rgb8(150, 210, 255)}, {0.46, Rgb8(40, 70, 170)},
        {0.50, Rgb8(20, 10, 40)},    {0.54, Rgb8(120, 40, 20)},   {0.72, Rgb8(255, 150, 40)},
        {1.00, Rgb8(255, 245, 170)},
    };
    return Ramp(chrome, v);
}

// Reads the canvas under the word and blends shadow, rim and face into it, so everything meant to
// lie behind must be drawn already.
void DrawWord(Canvas& img, const Word& w, double bevel, double shadowDx, double shadowDy) {
    constexpr int kSamples = 4;
    constexpr double kStep = 0.35;  // pixels, for the surface slope
    const int x0 = 0, x1 = kW;
    // Limits the work to rows the word can touch, with 6 spare for rim and shadow. For the title
    // that is rows 3 to 71.
    const int y0 = std::max(0, int(w.top - w.stroke - 6));
    const int y1 = std::min(kH, int(w.top + w.height + w.stroke + shadowDy + 6));
    const double lx = -0.55, ly = -0.65, lz = 0.52;  // light from the upper left
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Colour& p = img[y * kW + x];
            // Soft drop shadow first, then a dark rim, then the face.
            const double ds = WordDistance(w, x + 0.5 - shadowDx, y + 0.5 - shadowDy);
            // The edges are given in reverse: no darkening from 3 pixels outside the shifted
            // letter, the full 70 percent from 1 pixel inside it.
            p = p * (1 - 0.7 * Smooth(3.0, -1.0, ds));
            Colour face;
            double cover = 0, rim = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double fx = x + (sx + 0.5) / kSamples, fy = y + (sy + 0.5) / kSamples;
                    const double d = WordDistance(w, fx, fy);
                    // Counts samples inside the letter as well as up to 1.2 pixels outside, so
                    // soft face edges blend into the dark rim and not into the background.
                    if (d < 1.2) rim += 1;
                    if (d >= 0) continue;
                    cover += 1;
                    // Treats depth inside the stroke as surface height, capped at `bevel`. With a
                    // half width of 4.8 and a bevel of 3, the middle of a title stroke is a flat
                    // plateau and only its borders slope.
                    const auto height = [&](double hx, double hy) {
                        return std::min(bevel, -WordDistance(w, hx, hy));
                    };
                    const double gx =
                        (height(fx + kStep, fy) - height(fx - kStep, fy)) / (2 * kStep);
                    const double gy =
                        (height(fx, fy + kStep) - height(fx, fy - kStep)) / (2 * kStep);
                    // The normal leans against the slope. On the plateau both slopes are 0, so
                    // lambert equals lz, 0.52, and the face is shaded at about 0.79.
                    const double nx = -gx, ny = -gy, nz = 0.8;
                    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                    const double lambert = (nx * lx + ny * ly + nz * lz) / len;
                    // Sloping borders look up a slightly shifted height in the ramp, which bends
                    // the reflection around the bevel.
                    const double v = (fy - w.top) / w.height - 0.12 * (gy / len);
                    Colour c = Chrome(Clamp01(v)) * (0.35 + 0.85 * std::max(0.0, lambert));
                    const double shine = std::pow(std::max(0.0, lambert), 24);
                    face = face + c + Colour{shine, shine, shine} * 0.8;
                }
            }
            const double n = kSamples * kSamples;
            p = Mix(p, Rgb8(10, 4, 24), rim / n);
            // The face is averaged over covered samples only and then blended by coverage. With 4
            // of 16 samples covered it is divided by 4 and mixed in at 0.25; dividing by 16 would
            // darken the edges twice.
            if (cover > 0) p = Mix(p, face * (1 / cover), cover / n);
        }
    }
}

// ---- The snake: glowing plus-shaped dots on a wandering path, chasing a pill ----

struct Dot {
    double x, y;
};

// A smooth curve through the points, one entry per step of about a quarter pixel.
std::vector<Dot> Spline(const std::vector<Dot>& p) {
    std::vector<Dot> out;
    for (std::size_t i = 0; i + 3 < p.size(); ++i) {
        for (int j = 0; j < 400; ++j) {
            const double t = j / 400.0, t2 = t * t, t3 = t2 * t;
            const auto at = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                              (3 * b - a - 3 * c + d) * t3);
            };
            out.push_back({at(p[i].x, p[i + 1].x, p[i + 2].x, p[i + 3].x),
                           at(p[i].y, p[i + 1].y, p[i + 2].y, p[i + 3].y)});
        }
    }
    return out;
}

// Dots every `spacing` pixels along the curve, the head first; the newest part of the body
// wobbles from side to side, as a confused snake does.
std::vector<Dot> SnakeDots(const std::vector<Dot>& curve, double spacing, double wobble) {
    std::vector<Dot> dots;
    double walked = 0, next = 0;
    // Walks from the end of the curve to its start, which is why the head comes first.
    for (std::size_t i = curve.size() - 1; i > 0; --i) {
        const double dx = curve[i - 1].x - curve[i].x, dy = curve[i - 1].y - curve[i].y;
        const double step = std::hypot(dx, dy);
        walked += step;
        if (walked < next) continue;
        // Advances the target instead of resetting the distance walked, so overshoot at one dot
        // doesn't add up along the body.
        next += spacing;
        const double k = double(dots.size());
        // The sine is 0 for dot 0, which keeps the head on the curve. Dot 1 moves by about 3.2 of
        // the 3.6 pixels, a swing repeats every 5 dots or so, and it fades by a factor of e every
        // 16.
        const double amount = wobble * std::exp(-k / 16.0) * std::sin(k * 1.25);
        // (-dy, dx) divided by step is the unit vector across the path.
        dots.push_back({curve[i].x - dy / step * amount, curve[i].y + dx / step * amount});
    }
    return dots;
}

// The game's snake colours: red to orange-yellow and back, 32 steps.
Colour SnakeColour(int k) {
    const int i = k % 32;
    // Green climbs by 4 from 0 to 60 over steps 0 to 15, is 63 at step 16 and falls to 3 at step
    // 31, so the wrap to 0 shows no jump.
    const double g = i < 16 ? 4.0 * i : 63.0 - 4.0 * (i - 16);
    return {1.0, g / 63.0, 0.0};
}

void DrawSnake(Canvas& img, const std::vector<Dot>& dots) {
    const int count = int(dots.size());
    // Glow: every dot adds light around it, the head most.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Colour add;
            for (int k = 0; k < count; ++k) {
                const double dx = x + 0.5 - dots[k].x, dy = y + 0.5 - dots[k].y;
                const double d2 = dx * dx + dy * dy;
                // At this distance, about 17 pixels, the glow is below 0.0004, far less than one
                // step of the 6-bit DAC, so skipping it only saves time.
                if (d2 > 300) continue;
                add = add + Mix(Rgb8(255, 60, 10), Rgb8(255, 170, 40), SnakeColour(k).g) *
                                (0.3 * std::exp(-d2 / 45.0));
            }
            img[y * kW + x] = img[y * kW + x] + add;
        }
    }
    // The dots themselves, the tail first so that newer dots lie on top.
    for (int k = count - 1; k >= 0; --k) {
        // Centres are rounded to whole pixels, so dots keep a crisp identical shape, unlike the
        // sampled layers.
        const int cx = int(std::lround(dots[k].x)), cy = int(std::lround(dots[k].y));
        const Colour base = SnakeColour(k);
        // The head is 9 pixels across, the other dots 7.
        const int arm = k == 0 ? 4 : 3;
        for (int dy = -arm; dy <= arm; ++dy) {
            for (int dx = -arm; dx <= arm; ++dx) {
                const bool inPlus = (std::abs(dx) <= 1 || std::abs(dy) <= 1);
                if (!inPlus) continue;
                const int px = cx + dx, py = cy + dy;
                // The path starts left of the picture, so tail dots have to be clipped.
                if (px < 0 || px >= kW || py < 0 || py >= kH) continue;
                // Marks the ends and the outer rows of each bar as a darker outline; the centre
                // lines and the middle 3 x 3 block stay bright.
                const bool edge = std::abs(dx) == arm || std::abs(dy) == arm ||
                                  (std::abs(dx) > 1 && std::abs(dy) == 1) ||
                                  (std::abs(dy) > 1 && std::abs(dx) == 1);
                const bool core = std::abs(dx) + std::abs(dy) <= 1;
                Colour c = edge ? base * 0.62 : base;
                if (core) c = Mix(base, Rgb8(255, 255, 220), 0.6);
                // Within the plus only the pixel at (-1, -1) passes, a small highlight on the
                // upper left.
                if (dx < 0 && dy < 0 && !core && !edge) c = Mix(c, Rgb8(255, 255, 230), 0.3);
                img[py * kW + px] = c;
            }
        }
    }
}

// A capsule lying along `angle`, one half tinted and lit, the other grey.
void DrawPill(Canvas& img, double cx, double cy, double angle, double length, double radius,
              Colour tint) {
    const double ux = std::cos(angle), uy = std::sin(angle);
    // Half the straight axis, without the round ends: length 22 and radius 5.5 give 5.5, so each
    // tip lies 11 from the centre.
    const double half = length / 2 - radius;
    constexpr int kSamples = 4;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Colour& p = img[y * kW + x];
            const double gx = x + 0.5 - cx, gy = y + 0.5 - cy;
            const double reach = std::hypot(gx, gy);
            // The capsule reaches only half this far, and the glow has faded to about 0.001 here.
            if (reach > length) continue;
            // Glow in the tint's colour around the whole capsule.
            p = p + tint * (0.35 * std::exp(-std::pow(std::max(0.0, reach - radius) / 7, 2)));
            Colour sum;
            double cover = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // gx already points at the pixel's centre, so half a pixel is taken off again
                    // before the sample offset is added.
                    const double fx = gx + (sx + 0.5) / kSamples - 0.5;
                    const double fy = gy + (sy + 0.5) / kSamples - 0.5;
                    const double along = fx * ux + fy * uy, across = -fx * uy + fy * ux;
                    // The nearest point on the axis. On the straight part along - a is 0 and the
                    // normal points only across; past the ends it tilts, which rounds the caps.
                    const double a = std::clamp(along, -half, half);
                    const double d = std::hypot(along - a, across);
                    if (d > radius) continue;
                    cover += 1;
                    // A cylinder lit from the upper left: brightness follows the surface normal.
                    const double nAcross = across / radius;
                    const double nAlong = (along - a) / radius;
                    const double nz =
                        std::sqrt(std::max(0.0, 1 - nAcross * nAcross - nAlong * nAlong));
                    const double nx = nAlong * ux - nAcross * uy, ny = nAlong * uy + nAcross * ux;
                    const double lambert = std::max(0.0, -0.5 * nx - 0.6 * ny + 0.62 * nz);
                    // The negative end gets the tint. With the angle main passes, that is the
                    // lower left half, the one facing the snake.
                    const Colour body = along < 0 ? tint : Rgb8(190, 190, 200);
                    // Darkens the joint to 60 percent, back to full brightness 0.9 pixels to
                    // either side.
                    const double seam = Smooth(0.0, 0.9, std::fabs(along));
                    Colour c = body * (0.25 + 0.8 * lambert) * (0.6 + 0.4 * seam);
                    const double shine = std::pow(lambert, 30);
                    sum = sum + c + Colour{shine, shine, shine} * 0.9;
                }
            }
            if (cover > 0) p = Mix(p, sum * (1 / cover), cover / (kSamples * kSamples));
        }
    }
}

// ---- Reduction to 256 colours of the 6-bit DAC ----

struct Dac6 {
    std::uint8_t r, g, b;
    // Gives the colours an order so that they can be map keys.
    bool operator<(const Dac6& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// Light that was added beyond 1 is cut off here.
std::uint8_t To6(double v) { return std::uint8_t(std::lround(Clamp01(v) * 63)); }

struct Reduced {
    std::vector<std::uint8_t> indices;
    std::array<Dac6, 256> palette{};
};

// Green counts most and blue least. The result loses its fraction, so distances below 1 become 0;
// the largest, 7 * 63 * 63 = 27783, is well under the 1 << 30 used as a starting value.
int Distance2(const Dac6& a, const std::array<double, 3>& b) {
    const double dr = a.r - b[0], dg = a.g - b[1], db = a.b - b[2];
    return int(2 * dr * dr + 4 * dg * dg + db * db);
}

// Weighted k-means over the distinct DAC colours, started from the most used ones.
Reduced Reduce(const Canvas& img) {
    std::vector<Dac6> pixels;
    std::map<Dac6, int> counts;
    for (const Colour& c : img) {
        const Dac6 d{To6(c.r), To6(c.g), To6(c.b)};
        pixels.push_back(d);
        ++counts[d];
    }
    // Copied in the map's sorted order, which makes the choice between equal scores the same on
    // every run.
    std::vector<std::pair<Dac6, int>> colours(counts.begin(), counts.end());
    std::fprintf(stderr, "%zu distinct DAC colours\n", colours.size());
    std::vector<std::array<double, 3>> centres;
    // Few enough colours are kept exactly, and unused palette entries stay black.
    if (colours.size() <= 256) {
        for (const auto& [c, n] : colours) {
            centres.push_back({double(c.r), double(c.g), double(c.b)});
        }
    } else {
        // Farthest-point start weighted by use, so rare bright accents keep a colour.
        std::vector<double> best(colours.size(), 1e18);
        std::size_t pick = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            if (colours[i].second > colours[pick].second) pick = i;
        }
        while (centres.size() < 256) {
            const Dac6 c = colours[pick].first;
            centres.push_back({double(c.r), double(c.g), double(c.b)});
            double far = -1;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                // Holds each colour's distance to its closest centre so far, so only the newest
                // centre has to be compared.
                best[i] = std::min(best[i], double(Distance2(colours[i].first, centres.back())));
                // The square root tempers the pixel count: 100 pixels at distance 4 score 40,
                // while a single pixel at distance 50 scores 50 and is picked first. A colour
                // already picked scores 0, and two different DAC colours are at least 1 apart, so
                // no centre is chosen twice.
                const double score = best[i] * std::sqrt(double(colours[i].second));
                if (score > far) far = score, pick = i;
            }
        }
        for (int round = 0; round < 30; ++round) {
            std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
            for (const auto& [c, n] : colours) {
                std::size_t nearest = 0;
                int nd = 1 << 30;
                for (std::size_t k = 0; k < centres.size(); ++k) {
                    const int d = Distance2(c, centres[k]);
                    if (d < nd) nd = d, nearest = k;
                }
                // Each colour counts once per pixel that uses it, so the centre moves to the
                // average of its pixels.
                sums[nearest][0] += c.r * double(n);
                sums[nearest][1] += c.g * double(n);
                sums[nearest][2] += c.b * double(n);
                sums[nearest][3] += n;
            }
            for (std::size_t k = 0; k < centres.size(); ++k) {
                // A centre that attracted no colour stays where it is, which also avoids dividing
                // by zero.
                if (sums[k][3] > 0) {
                    for (int j = 0; j < 3; ++j) centres[k][j] = sums[k][j] / sums[k][3];
                }
            }
        }
    }
    Reduced out;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        out.palette[k] = {std::uint8_t(std::lround(centres[k][0])),
                          std::uint8_t(std::lround(centres[k][1])),
                          std::uint8_t(std::lround(centres[k][2]))};
    }
    // Matches again, this time against the rounded palette, since rounding can change which entry
    // is nearest. Doing it once per distinct colour spares a search for every pixel.
    std::map<Dac6, std::uint8_t> lookup;
    for (const auto& [c, n] : colours) {
        std::size_t nearest = 0;
        int nd = 1 << 30;
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const std::array<double, 3> p{double(out.palette[k].r), double(out.palette[k].g),
                                          double(out.palette[k].b)};
            const int d = Distance2(c, p);
            if (d < nd) nd = d, nearest = k;
        }
        lookup[c] = std::uint8_t(nearest);
    }
    for (const Dac6& d : pixels) out.indices.push_back(lookup[d]);
    return out;
}

// ---- PCX output: version 5, run-length encoded rows of 320 bytes, palette at the end ----

std::vector<std::uint8_t> EncodePcx(const Reduced& image) {
    std::vector<std::uint8_t> out(128, 0);
    // Stores 16 bits with the low byte first: 319 becomes 0x3F, 0x01.
    const auto word = [&out](std::size_t at, int v) {
        out[at] = std::uint8_t(v & 0xFF);
        out[at + 1] = std::uint8_t(v >> 8);
    };
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel
    // The window's last column and row are inclusive, hence the minus one.
    word(8, kW - 1);
    word(10, kH - 1);
    word(12, 320);
    word(14, 200);
    out[65] = 1;  // one plane
    word(66, kW);
    word(68, 1);  // colour palette
    for (int y = 0; y < kH; ++y) {
        const std::uint8_t* row = &image.indices[std::size_t(y * kW)];
        // Runs stop at the end of a row, so each row can be decoded by itself.
        for (int x = 0; x < kW;) {
            int n = 1;
            while (x + n < kW && n < 63 && row[x + n] == row[x]) ++n;
            // A byte of 192 or more is read as a run count, so even a single pixel of such a value
            // needs one: 200 is written as 193, 200. The count has six bits, so 100 equal pixels
            // become a run of 63 (255) and one of 37 (229).
            if (n > 1 || row[x] >= 192) out.push_back(std::uint8_t(192 + n));
            out.push_back(row[x]);
            x += n;
        }
    }
    // This marker byte must directly precede the palette's 768 bytes at the end of the file.
    out.push_back(12);
    // Writes all 256 entries, used or not, because the palette has a fixed size. For example 32
    // becomes 130, and 130 >> 2 is 32 again.
    for (const Dac6& c : image.palette) {
        // Eight bits that give back the six on a shift right by two.
        for (const std::uint8_t v : {c.r, c.g, c.b}) out.push_back(std::uint8_t(v << 2 | v >> 4));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_intro_picture OUT.pcx\n");
        return 64;
    }
    Canvas img(std::size_t(kW * kH));
    DrawBackground(img);
    // The first points lie left of the picture so that the body enters from the edge. The curve
    // ends near (276, 128), just short of the pill.
    const std::vector<Dot> dots = SnakeDots(Spline({{-40, 150},
                                                    {-6, 146},
                                                    {40, 160},
                                                    {80, 184},
                                                    {135, 190},
                                                    {188, 180},
                                                    {222, 166},
                                                    {238, 148},
                                                    {256, 136},
                                                    {276, 128},
                                                    {300, 118}}),
                                            6.5, 3.6);
    DrawSnake(img, dots);
    DrawPill(img, 294, 119, -0.5, 22, 5.5, Rgb8(0, 235, 255));
    // The letters' widths add up to 5.5 heights, so with seven gaps the title runs from 13 to
    // about 297 before slant and stroke. A longer text or larger size has little room left.
    DrawWord(img, Layout("FIZZLARK", 13, 14, 44, 6, 4.8, 0.18), 3.0, 3, 4);
    DrawWord(img, Layout("V1.31", 250, 76, 13, 3, 1.6, 0.18), 1.2, 1.5, 2);
    const Reduced reduced = Reduce(img);
    const std::vector<std::uint8_t> pcx = EncodePcx(reduced);
    std::FILE* file = std::fopen(argv[1], "wb");
    // Closing is checked too, because buffered bytes may reach the disk only then and a full disk
    // would show up there.
    if (file == nullptr || std::fwrite(pcx.data(), 1, pcx.size(), file) != pcx.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make_intro_picture: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "%s: %zu bytes\n", argv[1], pcx.size());
    return 0;
}
