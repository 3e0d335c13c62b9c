// SPDX-License-Identifier: MIT
// support/indexed_png.h: reads a snapshot back as its palette indices and palette.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fizztest {

struct IndexedPng {
    bool ok = false;
    std::string error;  // why it could not be read, when !ok
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;                 // width * height, rows top to bottom
    std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE entries, 8-bit r, g, b

    std::uint8_t At(int x, int y) const {
        return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
    }
};

// An 8-bit (or packed 1/2/4-bit) palette PNG; anything else gives ok == false.
IndexedPng ReadIndexedPng(const std::string& path);

// A DAC component (0..63) as the snapshot's PLTE holds it.
constexpr std::uint8_t Dac8(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace fizztest
