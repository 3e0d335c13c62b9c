// SPDX-License-Identifier: MIT
// video/palette.cpp: DAC access and the two fades.
#include "video/palette.h"

namespace video {

// Moves colours between the machine's DAC and a saved copy, entry by entry except for
// LoadPalette's block load. SavePalette has to fill the copy before a fade, since both fades scale
// that copy and never read the DAC back, so rounding does not build up from step to step. FadeOut
// ends on black, FadeIn on the saved colours exactly.
void SetPaletteEntry(platform::Machine& machine, std::uint8_t index, std::uint8_t red,
                     std::uint8_t green, std::uint8_t blue) {
    machine.SetDac(index, Rgb{red, green, blue});
}

void GetPaletteEntry(platform::Machine& machine, std::uint8_t index, std::uint8_t& red,
                     std::uint8_t& green, std::uint8_t& blue) {
    const Rgb c = machine.GetDac(index);
    red = c.r;
    green = c.g;
    blue = c.b;
}

void WaitRetrace(platform::Machine& machine) { machine.WaitRetrace(); }

void SavePalette(platform::Machine& machine, PaletteState& palette) {
    for (int i = 0; i < 256; ++i) {
        Rgb& e = palette.SavedPalette[i];
        GetPaletteEntry(machine, static_cast<std::uint8_t>(i), e.r, e.g, e.b);
    }
}

void BlackPalette(platform::Machine& machine) {
    WaitRetrace(machine);
    for (int i = 0; i < 256; ++i) SetPaletteEntry(machine, static_cast<std::uint8_t>(i), 0, 0, 0);
}

// One fade step: every entry at n/64 of its saved brightness, rounded down.
static void FadeStep(platform::Machine& machine, const PaletteState& palette, unsigned n) {
    for (int i = 0; i < 256; ++i) {
        const Rgb& s = palette.SavedPalette[i];
        // Multiplied before dividing: a component of 63 at n = 32 gives 2016 / 64 = 31, where
        // dividing first would give 0 for every n below 64.
        SetPaletteEntry(
            machine, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(s.r * n / 64),
            static_cast<std::uint8_t>(s.g * n / 64), static_cast<std::uint8_t>(s.b * n / 64));
    }
}

void FadeOut(platform::Machine& machine, const PaletteState& palette, std::uint8_t stepDelayMs) {
    // n is signed so that the loop can end after the black step at 0.
    for (int n = 63; n >= 0; --n) {
        machine.WaitMs(stepDelayMs);
        FadeStep(machine, palette, static_cast<unsigned>(n));
    }
}

void FadeIn(platform::Machine& machine, const PaletteState& palette, std::uint8_t stepDelayMs) {
    // Runs to 64 inclusive, because only 64/64 restores the saved values unrounded.
    for (unsigned n = 0; n <= 64; ++n) {
        machine.WaitMs(stepDelayMs);
        FadeStep(machine, palette, n);
    }
}

void LoadPalette(platform::Machine& machine, const platform::Dac& colours) {
    machine.LoadDac(colours);
}

}  // namespace video
