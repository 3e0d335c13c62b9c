// SPDX-License-Identifier: MIT
// window/cd_audio_output_test.cpp: the sound device pulls the CD mixer, and stops when closed;
// a machine without one hears nothing from ALSA.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasAudioDriver(const char* name) {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (std::strcmp(SDL_GetAudioDriver(i), name) == 0) return true;
    return false;
}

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

// Without sound (here: ALSA told to use a card that does not exist), the only word is ours:
// ALSA's own error lines stay off stderr while the device is looked for, and come back after.
TEST(CdAudioOutput, NoSoundDeviceLeavesAlsaQuiet) {
    if (!HasAudioDriver("alsa")) GTEST_SKIP() << "SDL has no ALSA driver here";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CARD", "FizzlarkNoSuchCard", 1);
    ASSERT_EQ(SDL_Init(0), 0);
    const std::string log = ::testing::TempDir() + "alsa_stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);

    CountingDisc disc;
    platform::sdl::CdAudioOutput output;
    std::string error;
    const bool opened = platform::sdl::OpenCdAudio(output, disc, error);
    std::fflush(stderr);
    const std::string quiet = ReadAll(log);
    // The same search straight through SDL, with ALSA's handler as it was: its lines are there.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void*, Uint8* stream, int bytes) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
    };
    const SDL_AudioDeviceID raw = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (raw != 0) SDL_CloseAudioDevice(raw);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::fflush(stderr);
    const std::string loud = ReadAll(log).substr(quiet.size());
    dup2(saved, 2);
    close(saved);
    platform::sdl::CloseCdAudio(output);
    SDL_Quit();
    unsetenv("ALSA_CARD");
    unsetenv("SDL_AUDIODRIVER");

    EXPECT_FALSE(opened);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(quiet.find("ALSA lib"), std::string::npos) << quiet;
    if (loud.find("ALSA lib") == std::string::npos)
        GTEST_SKIP() << "this ALSA says nothing of a missing card";
}

}  // namespace
