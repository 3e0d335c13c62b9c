// platform/host/snapshot.h: an 8-bit indexed PNG of DAC indices with the whole DAC as its palette.
#pragma once
#include <cstdint>
#include <string>
#include "platform/machine.h"

namespace platform {

// Returns 0 or an errno (EIO when libpng fails); error then holds a one-line reason.
int WriteIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                    const Dac& dac, std::string& error);

}  // namespace platform
