// SPDX-License-Identifier: MIT
// platform/base/audio_volume.cpp: an exact integer gain, rounded to nearest; it only ever makes samples smaller.
#include "platform/base/audio_volume.h"

#include <algorithm>

namespace platform {

constexpr unsigned kStep = 10;  // volume points per key press

void ApplyVolume(std::int16_t* samples, std::size_t count, unsigned volume) {
    volume = std::min(volume, 100u);
    if (volume == 100) return;
    const std::int64_t gain = std::int64_t{volume} * volume;  // in ten-thousandths
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t scaled = samples[i] * gain;
        // Round half away from zero, so a signal and its negation stay mirror images.
        const std::int64_t rounded =
            scaled >= 0 ? (scaled + 5000) / 10000 : -((-scaled + 5000) / 10000);
        samples[i] = static_cast<std::int16_t>(rounded);
    }
}

unsigned StepVolume(unsigned volume, bool up) {
    volume = std::min(volume, 100u);
    if (up) return std::min(100u, volume + kStep);
    return volume < kStep ? 0 : volume - kStep;
}

}  // namespace platform
