// SPDX-License-Identifier: MIT
// platform/host/snapshot.h: an 8-bit indexed PNG of DAC indices with the whole DAC as its palette.
#pragma once
#include <cstdint>
#include <string>
#include "platform/base/result.h"
#include "platform/machine.h"

namespace platform {

// Fails with an errno (EIO when libpng fails) and a one-line reason.
Result<void> WriteIndexedPng(const std::string& path, int width, int height,
                             const std::uint8_t* indices, const Dac& dac);

}  // namespace platform
