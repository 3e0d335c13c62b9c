// SPDX-License-Identifier: MIT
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

// The picture file while it is open: closed once, on every path, and a close that fails counts
// when nothing failed before it.
class OpenPicture {
public:
    explicit OpenPicture(platform::Machine& machine) : machine_(machine) {}
    ~OpenPicture() { (void)Close(0); }
    OpenPicture(const OpenPicture&) = delete;
    OpenPicture& operator=(const OpenPicture&) = delete;

    int Open(const std::string& name) {
        const int error = machine_.OpenFile(name, platform::OpenMode::Read, file_);
        open_ = error == 0;
        return error;
    }
    platform::FileHandle Handle() const { return file_; }
    // Closes the file; the first error is the one that counts.
    [[nodiscard]] int Close(int error) {
        if (!open_) return error;
        open_ = false;
        const int closed = machine_.CloseFile(file_);
        return error != 0 ? error : closed;
    }

private:
    platform::Machine& machine_;
    platform::FileHandle file_;
    bool open_ = false;
};

// What ReadPicture got out of an open file; Decode uses it after the file is closed.
struct ReadData {
    std::uint8_t* data = nullptr;  // a pool block, given back by the caller
    std::size_t size = 0;
    std::array<std::uint8_t, kHeaderBytes> header{};
    bool accepted = false;  // the whole data part was read
};

// Every check and read of an open file: 0 with read.accepted, 0 for a file we do not accept, or
// the error number of a failed call.
int ReadPicture(platform::Machine& machine, platform::FileHandle file, ReadData& read) {
    // A short header or palette is a file we do not accept; any other failure is an I/O error.
    std::array<std::uint8_t, kHeaderBytes>& header = read.header;
    std::size_t got = 0;
    int error = machine.ReadFile(file, header.data(), header.size(), got);
    if (error != 0 && error != platform::kShortRead) return error;
    if (got != header.size() || header[1] != kVersion || header[2] != kRunLength) return 0;

    std::uint64_t fileSize = 0;
    if ((error = machine.FileSize(file, fileSize))) return error;
    if (fileSize < kFrameBytes) return 0;

    std::uint8_t marker = 0;
    if ((error = machine.SeekFile(file, fileSize - kPaletteBytes - 1))) return error;
    if ((error = machine.ReadFile(file, &marker, 1, got)) == 0 && got != 1)
        error = platform::kShortRead;
    if (error != 0) return error;
    if (marker != kPaletteMarker) return 0;

    std::array<std::uint8_t, kPaletteBytes> palette{};
    error = machine.ReadFile(file, palette.data(), palette.size(), got);
    if (error != 0 && error != platform::kShortRead) return error;
    if (got != palette.size()) return 0;

    // The data part is read whole, however large; one the pool cannot hold is not accepted.
    const std::uint64_t dataBytes = fileSize - kFrameBytes;
    if (dataBytes > machine.FreeMemory()) return 0;
    read.size = static_cast<std::size_t>(dataBytes);

    platform::Dac dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        dac[i] = platform::Rgb{static_cast<std::uint8_t>(palette[3 * i] >> 2),
                               static_cast<std::uint8_t>(palette[3 * i + 1] >> 2),
                               static_cast<std::uint8_t>(palette[3 * i + 2] >> 2)};
    }
    video::LoadPalette(machine, dac);

    read.data = read.size != 0 ? machine.TakeBlock(read.size) : nullptr;
    if ((error = machine.SeekFile(file, kHeaderBytes)) == 0 && read.size != 0) {
        error = machine.ReadFile(file, read.data, read.size, got);
        if (error == 0 && got != read.size) error = platform::kShortRead;
    }
    read.accepted = error == 0;
    return error;
}

}  // namespace

int LoadPicture(platform::Machine& machine, const std::string& name, video::Screen target) {
    if (machine.FreeMemory() < kMinFreeMemory) return 0;

    OpenPicture picture(machine);
    if (const int error = picture.Open(name)) return error;
    ReadData read;
    const int error = picture.Close(ReadPicture(machine, picture.Handle(), read));
    if (error == 0 && read.accepted) {
        const int rows = Word(read.header, 10) - Word(read.header, 6) + 1;
        Decode(read.data, read.size, rows, Word(read.header, 66), target);
    }
    if (read.data != nullptr) machine.GiveBlock(read.data);
    return error;
}

}  // namespace image
