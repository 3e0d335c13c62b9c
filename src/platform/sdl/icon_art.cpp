// SPDX-License-Identifier: MIT
// platform/sdl/icon_art.cpp: a snake of plus-shaped dots after a pill, on the start-up picture's dusk.
#include "platform/sdl/icon_art.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr int kSamples = 4;  // per pixel and axis: small sizes stay smooth
constexpr int kDots = 8;     // plus-shaped dots in the snake
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b, a;
};

Colour Over(Colour top, Colour below) {
    const double a = top.a + below.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double b) { return (t * top.a + b * below.a * (1 - top.a)) / a; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

Colour Lerp(Colour x, Colour y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

bool InRoundedSquare(double x, double y, double inset, double radius) {
    const double lo = inset + radius, hi = 1 - inset - radius;
    const double dx = std::max({lo - x, 0.0, x - hi});
    const double dy = std::max({lo - y, 0.0, y - hi});
    return dx * dx + dy * dy <= radius * radius;
}

// What every sample needs and is the same for all: worked out once per icon, so drawing one is
// cheap enough to do while the window opens.
struct Scene {
    double dotX[kDots], dotY[kDots];  // where dot k sits on the snake's curve, tail (0) to head
};

Scene MakeScene() {
    Scene scene{};
    for (int k = 0; k < kDots; ++k) {
        const double t = static_cast<double>(k) / (kDots - 1);
        scene.dotX[k] = 0.16 + 0.48 * t;
        scene.dotY[k] = 0.78 - 0.46 * t + 0.09 * std::sin(kPi * t);
    }
    return scene;
}

// The sky of the start-up picture at height y: deep violet above, warm pink at the horizon.
Colour Sky(double y) {
    const Colour top{0.09, 0.03, 0.27, 1}, horizon{0.75, 0.18, 0.47, 1};
    return Lerp(top, horizon, std::pow(std::clamp(y, 0.0, 1.0), 1.6));
}

Colour Sample(const Scene& scene, const Colour& sky, double x, double y) {
    Colour c{0, 0, 0, 0};
    if (!InRoundedSquare(x, y, 0.03, 0.17)) return c;
    c = sky;
    if (!InRoundedSquare(x, y, 0.06, 0.14)) c = Lerp(c, Colour{1, 1, 1, 1}, 0.18);  // rim

    // The pill: a capsule, half red and half grey, ahead of the snake's head.
    const double px = 0.78, py = 0.30, half = 0.075, radius = 0.055;
    const double along = std::clamp(x - px, -half, half);
    const double dx = x - px - along, dy = y - py;
    if (dx * dx + dy * dy <= radius * radius) {
        const Colour body = x < px ? Colour{0.95, 0.22, 0.12, 1} : Colour{0.82, 0.82, 0.86, 1};
        c = Over(dy < -radius * 0.4 ? Lerp(body, Colour{1, 1, 1, 1}, 0.45) : body, c);
    }

    // The snake: red at the tail to orange-yellow at the head, each dot a plus.
    const double arm = 0.05, width = 0.02;
    for (int k = 0; k < kDots; ++k) {
        const double cx = scene.dotX[k], cy = scene.dotY[k];
        const double ax = std::abs(x - cx), ay = std::abs(y - cy);
        const bool plus = (ax <= arm && ay <= width) || (ay <= arm && ax <= width);
        if (!plus) continue;
        const double t = static_cast<double>(k) / (kDots - 1);
        Colour dot = Lerp(Colour{1.0, 0.20, 0.05, 1}, Colour{1.0, 0.72, 0.16, 1}, t);
        if (ax <= width * 0.55 && ay <= width * 0.55) dot = Lerp(dot, Colour{1, 1, 0.86, 1}, 0.6);
        c = Over(dot, c);
    }
    return c;
}

}  // namespace

std::vector<std::uint8_t> DrawIcon(int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                   4);
    const Scene scene = MakeScene();
    std::vector<Colour> sky(static_cast<std::size_t>(size) * kSamples);
    for (int py = 0; py < size; ++py)
        for (int sy = 0; sy < kSamples; ++sy)
            sky[static_cast<std::size_t>(py * kSamples + sy)] =
                Sky((py + (sy + 0.5) / kSamples) / size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = Sample(
                        scene, sky[static_cast<std::size_t>(py * kSamples + sy)],
                        (px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            auto byte = [](double v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            std::uint8_t* out =
                &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                       static_cast<std::size_t>(px)) *
                      4];
            out[0] = a > 0 ? byte(r / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(b / a) : 0;
            out[3] = byte(a / (kSamples * kSamples));
        }
    }
    return rgba;
}

}  // namespace platform
