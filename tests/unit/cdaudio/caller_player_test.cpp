// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/caller_player_test.cpp: the drive of builds without threads, read back from its Mix calls.
#include <gtest/gtest.h>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/drive.h"
#include "platform/cdrom/player.h"
#include "support/cd_test_support.h"

namespace {

using platform::cdrom::Drive;

class CallerPlayer : public ::testing::Test {
protected:
    cdtest::TempDir dir;
    // The player is made from this disc and declared after it, so it is destroyed first and never
    // outlives it.
    std::unique_ptr<platform::cdrom::Disc> disc;
    std::unique_ptr<platform::cdrom::Player> player;

    void SetUp() override {
        platform::Result<platform::cdrom::Disc> loaded =
            platform::cdrom::LoadDisc(cdtest::MakeTestDisc(dir, "bin"));
        ASSERT_TRUE(loaded) << loaded.error().message;
        // The disc moves into the fixture before the player is made from it; the loaded result is
        // gone when SetUp returns.
        disc = std::make_unique<platform::cdrom::Disc>(std::move(*loaded));
        player = platform::cdrom::MakeCallerPlayer(*disc, Drive{});
    }

    // Takes frames in odd-sized blocks, as a page's sound does.
    cdtest::Wav Take(std::size_t frames) {
        cdtest::Wav out;
        std::vector<std::int16_t> block(2 * 1000);
        while (out.frames() < frames) {
            // The last block is cut to fit: 60 sectors are 35280 frames, 35 blocks of 1000 and one
            // of 280. As 1000 is no multiple of 588, blocks also begin and end inside sectors.
            const std::size_t n = std::min<std::size_t>(1000, frames - out.frames());
            player->Mix(block.data(), n);
            out.samples.insert(out.samples.end(), block.begin(),
                               block.begin() + 2 * static_cast<long>(n));
        }
        return out;
    }
    // A plain function pointer, so the lambdas passed here cannot capture anything; all requests
    // go at time 0.
    void Do(void (*request)(Drive&)) { player->Request(0, request); }
};

TEST_F(CallerPlayer, PlaysToItsEndPausesResumesAndJumps) {
    const std::uint32_t idle = player->Generation();
    // StartPlay counts in frames, hence each sector number times 588.
    Do([](Drive& d) { platform::cdrom::StartPlay(d, 125 * 588, 175 * 588); });
    EXPECT_NE(player->Generation(), idle) << "a new play makes queued audio stale";
    // 60 sectors are taken of a play of 50, so the last 10 must be silent.
    cdtest::ExpectSectors(Take(60 * 588), 0, 125, 175, 60 * 588,
                          "a play of 50 sectors, then silence");

    Do([](Drive& d) { platform::cdrom::StartPlay(d, 0, 400 * 588); });
    cdtest::ExpectSectors(Take(10 * 588), 0, 0, 10, 10 * 588, "the second play");
    Do([](Drive& d) { platform::cdrom::StopAudio(d); });  // pauses at sector 10
    // Taking silence must not move the paused position: the resumed sound below starts at sector
    // 10, not 15.
    cdtest::ExpectSectors(Take(5 * 588), 0, 0, 0, 5 * 588, "paused");
    const std::uint32_t paused = player->Generation();
    // A failed ASSERT leaves only the lambda; the test itself runs on to the checks below.
    Do([](Drive& d) { ASSERT_TRUE(platform::cdrom::ResumeAudio(d)); });
    EXPECT_EQ(player->Generation(), paused) << "a resume goes on where the pause was";
    cdtest::ExpectSectors(Take(5 * 588), 0, 10, 15, 5 * 588, "resumed");

    // The resumed play is still running at sector 15, so this one replaces it without a stop
    // between them.
    Do([](Drive& d) { platform::cdrom::StartPlay(d, 265 * 588, 400 * 588); });
    EXPECT_NE(player->Generation(), paused);
    // Sectors 265 to 400 are 135, which leaves 5 of the 140 taken for the silence after the
    // lead-out.
    cdtest::ExpectSectors(Take(140 * 588), 0, 265, 400, 140 * 588,
                          "the jump to track 3, to the lead-out");
}

}  // namespace
