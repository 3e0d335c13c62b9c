// SPDX-License-Identifier: MIT
// platform/base/audio_volume.h: the music volume, applied to the samples on their way to the output.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// volume 0..100; 100 leaves every sample as it is, 0 is silence. The gain follows the square of
// the volume, so equal steps sound about equally loud.
void ApplyVolume(std::int16_t* samples, std::size_t count, unsigned volume);

// One step of F9 (down) or F10 (up), kept inside 0..100.
unsigned StepVolume(unsigned volume, bool up);

}  // namespace platform
