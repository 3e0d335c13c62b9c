// window/cd_audio_output_test.cpp: the sound device pulls the CD mixer, and stops when closed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>

#include "platform/sdl/cd_audio_output.h"

namespace {

class CountingDisc final : public platform::cdrom::Extension {
public:
    void Int2F(platform::Registers&, std::uint8_t*, std::uint16_t, std::uint64_t) override {}
    bool HasDisc() const override { return true; }
    void Mix(std::int16_t* stereo, std::size_t frames) override {
        for (std::size_t i = 0; i < frames * 2; ++i) stereo[i] = 0;
        framesMixed += frames;
        ++calls;
    }
    void Finish(std::uint64_t) override {}
    std::uint64_t Underruns() const override { return 0; }
    std::atomic<std::size_t> framesMixed{0};
    std::atomic<int> calls{0};
};

TEST(CdAudioOutput, DevicePullsTheMixerUntilClosed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that exists everywhere
    ASSERT_EQ(SDL_Init(0), 0);
    CountingDisc disc;
    platform::sdl::CdAudioOutput output;
    std::string error;
    ASSERT_TRUE(platform::sdl::OpenCdAudio(output, disc, error)) << error;
    for (int i = 0; i < 2000 && disc.calls < 2; ++i) {
        const timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }
    platform::sdl::CloseCdAudio(output);
    EXPECT_EQ(output.device, 0u);
    const int calls = disc.calls;
    EXPECT_GE(calls, 2);
    EXPECT_EQ(disc.framesMixed % 1024, 0u);  // whole callbacks of 1024 stereo frames
    const timespec pause{0, 50000000};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(disc.calls, calls);  // closed: the mixer is left alone
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
