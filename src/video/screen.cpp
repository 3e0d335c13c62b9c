// SPDX-License-Identifier: MIT
// video/screen.cpp: mode switches, whole-screen operations and runs of pixels.
#include "video/screen.h"

#include <algorithm>
#include <cstring>

namespace video {

// Treats a screen as one flat block of kScreenBytes, pixel (x, y) at y * kWidth + x, whether it is
// video memory or a work screen taken from the machine. ClearScreen and CopyScreen tell the
// machine when they wrote video memory; HorizontalLine does not. A work screen lives from
// AllocWorkScreen to FreeWorkScreen, which nulls the caller's pointer.
void InitRowOffsets(RowOffsets& rows) {
    for (int y = 0; y < kHeight; ++y) rows.RowOffset[y] = static_cast<std::uint16_t>(y * kWidth);
}

void SetGraphicsMode(platform::Machine& machine) {
    machine.SetVideoMode(platform::VideoMode::Graphics);
}

void SetTextMode(platform::Machine& machine) { machine.SetVideoMode(platform::VideoMode::Text); }

static void Charge(platform::Machine& machine, const std::uint8_t* screen) {
    // Matches only a pointer to the first byte of video memory.
    if (screen == machine.VideoMemory()) machine.VideoMemoryWritten();
}

void ClearScreen(platform::Machine& machine, Screen screen, std::uint8_t colour) {
    std::memset(screen, colour, kScreenBytes);
    Charge(machine, screen);
}

void CopyScreen(platform::Machine& machine, const std::uint8_t* source, Screen destination) {
    std::memcpy(destination, source, kScreenBytes);
    Charge(machine, destination);
}

Screen AllocWorkScreen(platform::Machine& machine) { return machine.TakeBlock(kScreenBytes); }

void FreeWorkScreen(platform::Machine& machine, Screen& workScreen) {
    machine.GiveBlock(workScreen);
    workScreen = nullptr;
}

void HorizontalLine(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour,
                    Screen screen) {
    // x2 is exclusive: 10 to 14 fills columns 10..13, and equal ends draw nothing.
    const std::uint16_t count = static_cast<std::uint16_t>(x2 - x1);
    if (count == 0) return;
    // Callers keep the run on the screen; a run that would leave it is cut at its end.
    const std::size_t start = static_cast<std::size_t>(y) * kWidth + x1;
    if (start >= kScreenBytes) return;
    // Only the screen's end cuts the run, not the row's: past the last column it goes on in the
    // next row.
    const std::size_t n = std::min<std::size_t>(count, kScreenBytes - start);
    std::memset(screen + start, colour, n);
}

}  // namespace video
