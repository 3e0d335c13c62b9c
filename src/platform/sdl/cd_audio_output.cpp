// SPDX-License-Identifier: MIT
// platform/sdl/cd_audio_output.cpp: an SDL audio device whose callback is the CD mixer.
#include "platform/sdl/cd_audio_output.h"

#include <cstdint>

#include "platform/base/audio_volume.h"
#include "platform/cdrom/disc.h"
#include "platform/sdl/quiet_alsa.h"

namespace platform::sdl {
namespace {

constexpr Uint8 kChannels = 2;
constexpr Uint16 kFramesPerCallback = 1024;  // about 23 ms
constexpr int kBytesPerFrame = 4;

void Feed(void* user, Uint8* stream, int bytes) {
    auto* output = static_cast<CdAudioOutput*>(user);
    auto* samples = static_cast<std::int16_t*>(static_cast<void*>(stream));
    const auto frames = static_cast<std::size_t>(bytes / kBytesPerFrame);
    output->extension->Mix(samples, frames);
    ApplyVolume(samples, frames * kChannels, output->volume.load(std::memory_order_relaxed));
}

}  // namespace

bool OpenCdAudio(CdAudioOutput& output, cdrom::Extension& extension, std::string& error) {
    // A machine without sound is told so in one line of ours (the caller's), not in ALSA's.
    const QuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(cdrom::kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kFramesPerCallback;
    want.callback = Feed;
    output.extension = &extension;
    want.userdata = &output;
    SDL_AudioSpec have{};
    output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output.device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(output.device, 0);
    return true;
}

void CloseCdAudio(CdAudioOutput& output) {
    if (output.device == 0) return;
    SDL_CloseAudioDevice(output.device);
    output.device = 0;
}

}  // namespace platform::sdl
