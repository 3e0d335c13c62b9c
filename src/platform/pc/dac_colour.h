// SPDX-License-Identifier: MIT
// platform/pc/dac_colour.h: the VGA DAC's 6-bit colour components as the 8 bits screens and files use.
#pragma once
#include <cstdint>

namespace platform {

// A 6-bit DAC component as 8 bits.
constexpr std::uint8_t ScaleDacComponent(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace platform
