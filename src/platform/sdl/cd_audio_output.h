// SPDX-License-Identifier: MIT
// platform/sdl/cd_audio_output.h: the sound device the emulated CD drive plays through.
#pragma once
#include <SDL.h>
#include <atomic>
#include <string>
#include "platform/cdrom/extension.h"

namespace platform::sdl {

struct CdAudioOutput {
    SDL_AudioDeviceID device = 0;  // 0: none open
    cdrom::Extension* extension = nullptr;
    std::atomic<unsigned> volume{100};  // 0..100, read on the audio thread
};

// Opens 44,100 Hz 16-bit stereo, fed from the extension's mixer on SDL's audio thread.
// Returns false with a one-line reason.
bool OpenCdAudio(CdAudioOutput& output, cdrom::Extension& extension, std::string& error);
// Stops the callback before anything it reads goes away.
void CloseCdAudio(CdAudioOutput& output);

}  // namespace platform::sdl
