// SPDX-License-Identifier: MIT
// e2e.h: what the end-to-end tests share: running the game, and the screens it should show.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/backdrop.h"
#include "game/flow.h"
#include "game/play.h"
#include "game/prompt.h"
#include "game/topten.h"
#include "platform/headless/headless_machine.h"
#include "support/indexed_png.h"
#include "support/run_fizzlark.h"

namespace e2e {

using fizztest::IndexedPng;
using fizztest::ReadIndexedPng;
using fizztest::RunFizzlark;
using fizztest::RunResult;
using fizztest::TempDir;

// With no data files the start-up waits three seconds; the first game's playfield has faded in
// by 3.4 s on a machine without video-memory cost.
constexpr int kStartScreenMs = 3400;

inline std::vector<std::string> Args(std::uint64_t seed, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"--seed=" + std::to_string(seed), "--vram-cost=0",
                                  "--max-time=30000"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Script lines: Alt and then X go down at a time; a snapshot at a time.
inline std::string AltX(int ms) {
    return std::to_string(ms) + " down Alt\n" + std::to_string(ms) + " down X\n";
}
inline std::string Snap(int ms, const std::string& name) {
    return std::to_string(ms) + " snap " + name + "\n";
}

inline void CopyData(const TempDir& dir, const std::string& name) {
    fizztest::WriteFileBytes(
        dir.File(name), fizztest::ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/" + name));
}

// The program as the game would have it when its first game begins: same seed, same playfield.
struct Expected {
    explicit Expected(std::uint64_t seed, bool fontLoaded = false) {
        platform::Options o;
        o.headless = true;
        o.vramCostUs = 0;
        o.seed = seed;
        machine = platform::CreateHeadlessMachine(o).value();
        program = std::make_unique<game::Program>(*machine);
        game::Program& p = *program;
        game::InitProgram(p);
        if (fontLoaded) {
            p.FontLoaded = true;
            text::LoadFont(*machine, p.text, std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.003");
        }
        game::AllocateScreens(p);
        game::DrawBackdrop(p);
        video::CopyScreen(*machine, p.WorkScreen, p.BackScreen);
        video::SetGraphicsMode(*machine);
        game::SetBasePalette(*machine);
    }
    game::Program& operator*() { return *program; }
    game::Program* operator->() { return program.get(); }
    const std::uint8_t* Vram() { return machine->VideoMemory(); }

    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<game::Program> program;
};

// Pixels of a snapshot that differ from a screen inside a rectangle.
inline int CountDifferences(const IndexedPng& png, const std::uint8_t* screen, int x0 = 0,
                            int y0 = 0, int x1 = 320, int y1 = 200) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += png.At(x, y) != screen[y * 320 + x];
    return n;
}

// Reviewed pictures of what the real binary shows, in tests/e2e/golden/: a snapshot is compared
// with one index for index inside a rectangle. A missing golden is written from the snapshot and
// the test fails, so that a new picture is looked at before it is committed.
inline int DifferencesFromGolden(const std::string& snapshotPath, const std::string& golden,
                                 int x0 = 0, int y0 = 0, int x1 = 320, int y1 = 200) {
    const std::string goldenPath =
        std::string(FIZZ_SOURCE_DIR) + "/tests/e2e/golden/" + golden + ".png";
    if (!std::filesystem::exists(goldenPath)) {
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
        std::filesystem::copy_file(snapshotPath, goldenPath);
        ADD_FAILURE() << "new golden " << goldenPath << ": look at it, then commit it";
        return -1;
    }
    const IndexedPng want = ReadIndexedPng(goldenPath), got = ReadIndexedPng(snapshotPath);
    if (!want.ok || !got.ok || want.width != got.width || want.height != got.height) {
        ADD_FAILURE() << goldenPath << " or " << snapshotPath << " cannot be compared";
        return -1;
    }
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += got.At(x, y) != want.At(x, y);
    return n;
}

inline bool HasFarewell(const std::string& out) {
    for (const char* m : game::ExitMessages) {
        std::string msg(m);
        if (msg.find('\x84') != std::string::npos) msg.replace(msg.find('\x84'), 1, "\xC3\xA4");
        if (out.find(msg) != std::string::npos) return true;
    }
    return false;
}

}  // namespace e2e

namespace e2e {

// Keys for one frame of a planned game: bit 0 Left, bit 1 Right.
using SteeringPlan = std::vector<std::uint8_t>;

// Plays the first game of a run in-process, frame by frame, and finds the frame whose presented
// picture the snapshot shows. Keys held for the whole game go in `held`; a plan steers frame by
// frame. Returns -1 if no frame matches.
inline int MatchFrame(const IndexedPng& png, Expected& ex, int maxFrames,
                      std::vector<std::uint8_t> held = {}, bool aargh = false,
                      const SteeringPlan& plan = {}) {
    game::Program& p = *ex;
    p.AarghMode = aargh;
    if (aargh) {
        game::FillWobbleTable(p.WobbleTable);
        p.WobbleScreen = ex.machine->TakeBlock(video::kScreenBytes);
    }
    game::SetUpGame(p);
    for (std::uint8_t k : held) p.keys.KeyDown[k] = 1;
    video::CopyScreen(*ex.machine, p.BackScreen, p.WorkScreen);
    for (int frame = 1; frame <= maxFrames; ++frame) {
        if (static_cast<std::size_t>(frame) <= plan.size()) {
            const std::uint8_t keys = plan[static_cast<std::size_t>(frame - 1)];
            p.keys.KeyDown[input::key::Left] = keys & 1;
            p.keys.KeyDown[input::key::Right] = (keys >> 1) & 1;
        }
        game::RunFrameSteps(p);
        game::PresentFrame(p);
        if (CountDifferences(png, ex.Vram()) == 0) return frame;
        if (p.game.SnakeDead) break;
    }
    return -1;
}

}  // namespace e2e
