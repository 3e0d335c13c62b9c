// SPDX-License-Identifier: MIT
// platform/pc/default_palettes.h: the DAC tables the BIOS mode sets load.
#pragma once
#include "platform/machine.h"

namespace platform {

// Mode 3: the 64 EGA colours (bits 0-2 blue, green, red at 2/3; bits 3-5 at 1/3), rest black.
Dac TextModePalette();
// Mode 13h: 16 colours, 16 greys, nine rings of 24 hues, 8 black.
Dac GraphicsModePalette();

}  // namespace platform
