// SPDX-License-Identifier: MIT
// video/palette.h: the 256-entry DAC, the retrace wait, and the fades to and from a saved copy.
#pragma once
#include <array>
#include <cstdint>
#include "platform/machine.h"

namespace video {

using platform::Rgb;

struct PaletteState {
    std::array<Rgb, 256> SavedPalette{};  // what FadeIn fades towards, FadeOut away from
};

void SetPaletteEntry(platform::Machine& machine, std::uint8_t index, std::uint8_t red,
                     std::uint8_t green, std::uint8_t blue);
void GetPaletteEntry(platform::Machine& machine, std::uint8_t index, std::uint8_t& red,
                     std::uint8_t& green, std::uint8_t& blue);
void WaitRetrace(platform::Machine& machine);
void SavePalette(platform::Machine& machine, PaletteState& palette);
void BlackPalette(platform::Machine& machine);
void FadeOut(platform::Machine& machine, const PaletteState& palette, std::uint8_t stepDelayMs);
void FadeIn(platform::Machine& machine, const PaletteState& palette, std::uint8_t stepDelayMs);
// All 256 entries at once, as the BIOS block load does.
void LoadPalette(platform::Machine& machine, const platform::Dac& colours);

}  // namespace video
