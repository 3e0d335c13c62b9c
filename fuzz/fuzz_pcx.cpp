// SPDX-License-Identifier: MIT
// fuzz/fuzz_pcx.cpp: any bytes as the start-up picture's file, loaded into an exact-size screen.
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "image/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InWorkDir inWorkDir;
    fuzz::FuzzMachine& machine = fuzz::Machine();
    fuzz::WriteInput("fizzlark.002", data, size);
    std::vector<std::uint8_t> target(video::kScreenBytes);  // no slack: ASan sees any write past it
    // The manufacturer byte, which the loader ignores, says how much of the pool is in use, so
    // that both memory tests are tried: 255 leaves less than 65,000 bytes free.
    const std::size_t held = size != 0 ? data[0] * std::size_t{2100} : 0;
    std::uint8_t* block = held != 0 ? machine.TakeBlock(held) : nullptr;
    const std::size_t freeBefore = machine.FreeMemory();
    // A readable file gives the loader no input/output error to report, whatever it holds.
    if (image::LoadPicture(machine, "fizzlark.002", target.data()) != 0) __builtin_trap();
    fuzz::CheckNothingLeft(machine, freeBefore);
    if (block != nullptr) machine.GiveBlock(block);
    return 0;
}
