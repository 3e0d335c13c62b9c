// SPDX-License-Identifier: MIT
// A long run of games under random key input: no crash, no sanitizer report, no growth of memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/backdrop.h"
#include "game/flow.h"
#include "game/play.h"
#include "game/topten.h"
#include "platform/headless/headless_machine.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace game {
namespace {

// Presses and releases keys at random between the program's key reads, as a restless player.
class RestlessMachine : public platform::HeadlessMachine {
public:
    explicit RestlessMachine(const platform::Options& o)
        : HeadlessMachine(platform::PrepareMachine(o).value()) {}
    void TakeInput(std::uint64_t nowUs) override {
        HeadlessMachine::TakeInput(nowUs);
        if (Next() % 97 != 0) return;
        // No Alt: the run would end at the first Alt+X. Esc and N are rare, so games run long.
        static constexpr std::uint8_t kKeys[] = {2,  3,  11, 14, 16, 21, 25, 28, 30, 42, 44, 50,
                                                 52, 57, 72, 72, 75, 75, 75, 77, 77, 77, 28, 21};
        if (Next() % 50 == 0) {
            DeliverKeyByte(Next() % 2 ? 1 : 49);  // Esc or N, let go at once
            DeliverKeyByte(0x81);
            DeliverKeyByte(0xB1);
        }
        const std::uint8_t key = kKeys[Next() % sizeof kKeys];
        const bool down = (Next() & 1) != 0;
        if (key == 72 || key == 75 || key == 77) DeliverKeyByte(0xE0);
        DeliverKeyByte(static_cast<std::uint8_t>(down ? key : key | 0x80));
    }
    // A frame is the one write that copies the wobbled picture.
    void VideoMemoryWritten() override {
        HeadlessMachine::VideoMemoryWritten();
        if (wobbleScreen && std::memcmp(VideoMemory(), wobbleScreen, video::kScreenBytes) == 0)
            ++frames;
    }
    const std::uint8_t* wobbleScreen = nullptr;
    std::uint64_t frames = 0;

private:
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Soak, ManyGamesUnderRandomKeys) {
    const char* env = std::getenv("FIZZ_SOAK_FRAMES");
    const std::uint64_t targetFrames = env ? std::strtoull(env, nullptr, 10) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fizz-soak-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);

    platform::Options o;
    o.headless = true;
    o.vramCostUs = 0;
    o.seed = 20261222;
    RestlessMachine m(o);
    auto program = std::make_unique<Program>(m);
    Program& p = *program;
    InitProgram(p);
    p.AarghMode = true;  // the wobble path too
    for (int i = 0; i < 64; ++i)
        p.WobbleTable[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 21 - 10);
    p.WobbleScreen = m.TakeBlock(video::kScreenBytes);
    m.wobbleScreen = p.WobbleScreen;
    AllocateScreens(p);
    CreateScoreFile(p);
    video::SetGraphicsMode(m);
    video::ClearScreen(m, p.WorkScreen, 0);
    DrawBackdrop(p);
    video::CopyScreen(m, p.WorkScreen, p.BackScreen);
    const std::size_t freeAtStart = m.FreeMemory();

    std::uint64_t games = 0, quits = 0;
    long residentAfterWarmUp = 0;
    while (m.frames < targetFrames) {
        SetBasePalette(m);
        video::SavePalette(m, p.palette);
        video::CopyScreen(m, p.BackScreen, m.VideoMemory());
        if (PlayGame(p) == GameOutcome::QuitProgram) ++quits;
        else AfterGame(p);
        if (++games == 20) residentAfterWarmUp = ResidentKb();
        ASSERT_EQ(m.FreeMemory(), freeAtStart);
        ASSERT_EQ(fs::file_size(kScoreFileName), kTopTenBytes);
    }
    const long residentAtEnd = ResidentKb();
    std::printf(
        "soak: %llu frames over %llu games, %llu s virtual, "
        "resident %ld KB after 20 games, %ld KB at the end\n",
        static_cast<unsigned long long>(m.frames), static_cast<unsigned long long>(games),
        static_cast<unsigned long long>(m.NowUs() / 1000000), residentAfterWarmUp, residentAtEnd);
    EXPECT_EQ(quits, 0u);
    EXPECT_GT(games, 100u);
    // AddressSanitizer's quarantine keeps freed blocks resident, so growth says nothing there;
    // its leak checker covers that build instead.
    if (residentAfterWarmUp > 0 && !kUnderAddressSanitizer) {
        EXPECT_LT(residentAtEnd - residentAfterWarmUp, 2048);
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace game
