// SPDX-License-Identifier: MIT
// unit/image/pcx_fixture.h: builds PCX files in memory and writes them where a test can load them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_fizzlark.h"

namespace fixture {

struct PcxFile {
    std::uint8_t version = 5;
    std::uint8_t encoding = 1;
    std::uint16_t ymin = 0, ymax = 199;
    std::uint16_t bytesPerLine = 320;
    std::vector<std::uint8_t> data;           // the run-length data part, as it is stored
    std::array<std::uint8_t, 768> palette{};  // 8-bit red, green, blue
    std::uint8_t marker = 12;
};

std::vector<std::uint8_t> PcxBytes(const PcxFile& pcx);

// Every row of pixels encoded on its own, runs never crossing a row end.
std::vector<std::uint8_t> EncodeRows(const std::vector<std::uint8_t>& pixels, unsigned width);

// The shared temporary directory, with files named and written as the picture tests want them.
class TempDir {
public:
    std::string Path(const std::string& name) const { return dir_.File(name); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    fizztest::TempDir dir_;
};

}  // namespace fixture
