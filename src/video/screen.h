// SPDX-License-Identifier: MIT
// video/screen.h: the 320 x 200 byte-per-pixel Screen and the primitives that draw into it.
#pragma once
#include <array>
#include <cstdint>
#include "platform/machine.h"

namespace video {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
constexpr std::size_t kScreenBytes = platform::kScreenBytes;

// A Screen is a reference to the first of its 64,000 bytes: VideoMemory or a pool block.
using Screen = std::uint8_t*;

struct RowOffsets {
    std::array<std::uint16_t, kHeight> RowOffset{};
};

void InitRowOffsets(RowOffsets& rows);

void SetGraphicsMode(platform::Machine& machine);
void SetTextMode(platform::Machine& machine);

// Whole-screen writes into VideoMemory cost the machine its video-memory time.
void ClearScreen(platform::Machine& machine, Screen screen, std::uint8_t colour);
void CopyScreen(platform::Machine& machine, const std::uint8_t* source, Screen destination);

Screen AllocWorkScreen(platform::Machine& machine);
void FreeWorkScreen(platform::Machine& machine, Screen& workScreen);

inline void PutPixel(const RowOffsets& rows, std::uint16_t x, std::uint16_t y, std::uint8_t colour,
                     Screen screen) {
    screen[static_cast<std::uint16_t>(rows.RowOffset[y] + x)] = colour;
}
inline std::uint8_t GetPixel(const RowOffsets& rows, std::uint16_t x, std::uint16_t y,
                             const std::uint8_t* screen) {
    return screen[static_cast<std::uint16_t>(rows.RowOffset[y] + x)];
}
// Writes x2 - x1 pixels, (x1, y) .. (x2 - 1, y).
void HorizontalLine(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour,
                    Screen screen);

}  // namespace video
