// SPDX-License-Identifier: MIT
// unit/image/pcx_fixture.cpp: the PCX byte builder and the temporary directory of the image tests.
#include "unit/image/pcx_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fixture {

// Builds PCX files for tests from parts they choose. EncodeRows turns pixels into run-length data,
// PcxBytes puts that between a 128-byte header and the marker with its palette, and TempDir::Write
// stores the result and returns its path. PcxBytes does not compare the fields with the data, so a
// test can ask for a file that contradicts itself.
std::vector<std::uint8_t> PcxBytes(const PcxFile& pcx) {
    std::vector<std::uint8_t> out(128, 0);
    const auto word = [&out](std::size_t at, std::uint16_t v) {
        out[at] = static_cast<std::uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    out[0] = 0x0A;
    out[1] = pcx.version;
    out[2] = pcx.encoding;
    out[3] = 8;
    word(6, pcx.ymin);
    word(8, 319);
    word(10, pcx.ymax);
    out[65] = 1;
    word(66, pcx.bytesPerLine);
    word(68, 1);
    out.insert(out.end(), pcx.data.begin(), pcx.data.end());
    out.push_back(pcx.marker);
    out.insert(out.end(), pcx.palette.begin(), pcx.palette.end());
    return out;
}

std::vector<std::uint8_t> EncodeRows(const std::vector<std::uint8_t>& pixels, unsigned width) {
    std::vector<std::uint8_t> out;
    for (std::size_t row = 0; row < pixels.size(); row += width) {
        const std::size_t end = std::min(pixels.size(), row + width);
        for (std::size_t i = row; i < end;) {
            std::size_t n = 1;
            while (i + n < end && n < 63 && pixels[i + n] == pixels[i]) ++n;
            // Five 7s become 197, 7 and a lone 7 stays as it is, but a lone 200 must be written
            // 193, 200, or it would be read as a count.
            if (n > 1 || pixels[i] >= 192) out.push_back(static_cast<std::uint8_t>(192 + n));
            out.push_back(pixels[i]);
            i += n;
        }
    }
    return out;
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this check covers that as well.
    if (!file) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace fixture
