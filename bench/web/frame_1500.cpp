// SPDX-License-Identifier: MIT
// bench/web/frame_1500.cpp: one game frame with 1,500 dots, timed the same way natively and in
// the web edition's page, so bench/web/measure.py can report the one against the other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/backdrop.h"
#include "game/flow.h"
#include "game/play.h"
#include "platform/headless/headless_machine.h"

int main() {
    platform::Options o;
    o.headless = true;
    o.vramCostUs = 0;
    o.seed = 7;
    const auto machine = platform::CreateHeadlessMachine(o).value();
    auto program = std::make_unique<game::Program>(*machine);
    game::Program& p = *program;
    game::InitProgram(p);
    machine->SetVideoMode(platform::VideoMode::Graphics);
    game::AllocateScreens(p);
    game::DrawBackdrop(p);
    video::CopyScreen(*machine, p.WorkScreen, p.BackScreen);
    game::SetUpGame(p);

    // Back and forth over the field on every other row: the trail never folds onto itself.
    std::vector<game::TrailPoint> path;
    for (int row = 0; row < 98; ++row) {
        for (int i = 0; i < 316; ++i) {
            const int x = row % 2 == 0 ? 2 + i : 317 - i;
            path.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(2 + 2 * row)});
        }
    }
    constexpr std::int16_t kDots = 1500;
    const std::size_t n = path.size();
    std::size_t head = n / 2;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(kDots); ++k)
        p.game.BodyTrail[k] = path[(head + n - 1 - k) % n];

    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const game::TrailPoint at = path[head];
            head = (head + 1) % n;
            p.game.HeadX = at.x;
            p.game.HeadY = at.y;
            p.game.SnakeLength = kDots;
            p.game.TargetLength = static_cast<std::uint16_t>(kDots);
            p.game.SnakeDead = false;
            game::RunFrameSteps(p);
            game::PresentFrame(p);
        }
    };
    frames(200);  // warm up (and let the page's compiler tier up)
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        frames(2000);
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / 2000);
    }
    std::printf("frame_1500 us_per_frame %.3f checksum %u\n", best,
                static_cast<unsigned>(machine->VideoMemory()[32000] + machine->VideoMemory()[100]));
    return 0;
}
