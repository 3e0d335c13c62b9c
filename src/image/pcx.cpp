// image/pcx.cpp: reads a 256-colour run-length PCX file into a screen and its palette into the DAC.
#include "image/pcx.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "video/palette.h"

namespace image {

namespace {

constexpr std::size_t kMinFreeMemory = 65000;  // bytes the loader wants before it starts
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::uint64_t kFrameBytes = kHeaderBytes + 1 + kPaletteBytes;  // all but the data part
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kPaletteMarker = 12;

std::uint16_t Word(const std::array<std::uint8_t, kHeaderBytes>& header, std::size_t at) {
    return static_cast<std::uint16_t>(header[at] | header[at + 1] << 8);
}

// Runs stop at the end of the data that was read and never write past the screen.
void Decode(const std::uint8_t* data, std::size_t size, int rows, unsigned bpl,
            video::Screen target) {
    std::size_t s = 0;
    std::size_t t = 0;
    for (int row = 0; row < rows; ++row) {
        unsigned x = 0;
        while (x < bpl) {
            if (s >= size || t >= video::kScreenBytes) return;
            const std::uint8_t b = data[s];
            if (b >= 192) {
                if (++s >= size) return;
                const unsigned count = b - 192u;
                const std::size_t n = std::min<std::size_t>(count, video::kScreenBytes - t);
                std::memset(target + t, data[s], n);
                t += count;
                x += count;
            } else {
                target[t] = b;
                ++t;
                ++x;
            }
            ++s;
        }
    }
}

// Closes the file on a path that already failed; the first error is the one that counts.
int CloseAfter(platform::Machine& machine, platform::FileHandle file, int error) {
    const int closed = machine.CloseFile(file);
    return error != 0 ? error : closed;
}

}  // namespace

int LoadPicture(platform::Machine& machine, const std::string& name, video::Screen target) {
    if (machine.FreeMemory() < kMinFreeMemory) return 0;

    platform::FileHandle file;
    if (const int error = machine.OpenFile(name, platform::OpenMode::Read, file)) return error;

    // A short header or palette is a file we do not accept; any other failure is an I/O error.
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::size_t got = 0;
    int error = machine.ReadFile(file, header.data(), header.size(), got);
    if (error != 0 && error != platform::kShortRead) return CloseAfter(machine, file, error);
    if (got != header.size() || header[1] != kVersion || header[2] != kRunLength) {
        return CloseAfter(machine, file, 0);
    }

    std::uint64_t fileSize = 0;
    if ((error = machine.FileSize(file, fileSize))) return CloseAfter(machine, file, error);
    if (fileSize < kFrameBytes) return CloseAfter(machine, file, 0);

    std::uint8_t marker = 0;
    if ((error = machine.SeekFile(file, fileSize - kPaletteBytes - 1))) {
        return CloseAfter(machine, file, error);
    }
    if ((error = machine.ReadFile(file, &marker, 1, got)) == 0 && got != 1) {
        error = platform::kShortRead;
    }
    if (error != 0) return CloseAfter(machine, file, error);
    if (marker != kPaletteMarker) return CloseAfter(machine, file, 0);

    std::array<std::uint8_t, kPaletteBytes> palette{};
    error = machine.ReadFile(file, palette.data(), palette.size(), got);
    if (error != 0 && error != platform::kShortRead) return CloseAfter(machine, file, error);
    if (got != palette.size()) return CloseAfter(machine, file, 0);

    // The data part is read whole, however large; one the pool cannot hold is not accepted.
    const std::uint64_t dataBytes = fileSize - kFrameBytes;
    if (dataBytes > machine.FreeMemory()) return CloseAfter(machine, file, 0);
    const std::size_t size = static_cast<std::size_t>(dataBytes);

    platform::Dac dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        dac[i] = platform::Rgb{static_cast<std::uint8_t>(palette[3 * i] >> 2),
                               static_cast<std::uint8_t>(palette[3 * i + 1] >> 2),
                               static_cast<std::uint8_t>(palette[3 * i + 2] >> 2)};
    }
    video::LoadPalette(machine, dac);

    std::uint8_t* data = size != 0 ? machine.TakeBlock(size) : nullptr;
    if ((error = machine.SeekFile(file, kHeaderBytes)) == 0 && size != 0) {
        error = machine.ReadFile(file, data, size, got);
        if (error == 0 && got != size) error = platform::kShortRead;
    }
    error = CloseAfter(machine, file, error);
    if (error == 0) {
        const int rows = Word(header, 10) - Word(header, 6) + 1;
        Decode(data, size, rows, Word(header, 66), target);
    }
    if (data != nullptr) machine.GiveBlock(data);
    return error;
}

}  // namespace image
