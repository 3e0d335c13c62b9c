// SPDX-License-Identifier: MIT
// platform/cdrom/wav_writer.cpp: RIFF header, little-endian samples, and the sizes patched in at the end.
#include "platform/cdrom/wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/report.h"

#include "platform/base/regular_files.h"
#include "platform/cdrom/disc.h"

namespace platform::cdrom {
namespace {

// Writes 16-bit stereo PCM to a WAV file whose length is known only at the end. Open writes a
// header for zero frames, Append adds samples and counts them in frames_, and Close goes back to
// write the header again with the final count. Append and Close do nothing without an open file.
// Failed sample writes are not noticed at once but through the stream's error flag in Close.
constexpr std::uint32_t kBytesPerFrame = 4;
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF size field counts 36 bytes of header besides the data.
constexpr std::uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / kBytesPerFrame;

// Low byte first on any host: 44,100 is 0xAC44 and becomes 44 AC 00 00.
void Put(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> Header(std::uint64_t frames) {
    // Does not overflow because Append stops at kMaxFrames, 1,073,741,814 frames: that is
    // 4,294,967,256 data bytes, and the 36 added below still fit in 32 bits.
    const auto data = static_cast<std::uint32_t>(frames * kBytesPerFrame);
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    Put(&h[4], 36 + data, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put(&h[16], 16, 4);
    Put(&h[20], 1, 2);  // PCM
    Put(&h[22], 2, 2);  // channels
    Put(&h[24], kSampleRate, 4);
    Put(&h[28], kSampleRate * kBytesPerFrame, 4);
    Put(&h[32], kBytesPerFrame, 2);
    Put(&h[34], 16, 2);
    std::memcpy(&h[36], "data", 4);
    Put(&h[40], data, 4);
    return h;
}

}  // namespace

Result<void> WavWriter::Open(const std::string& path) {
    // As the CD log: nothing that would block, a device is fine.
    if (const int code = OpenOutputStream(path, "wb", file_))
        return Error{code, "--audio-out=" + path + ": " + FileErrorText(code)};
    path_ = path;
    // Reserves the first 44 bytes, so samples can follow directly and Close can overwrite the
    // header in place.
    const auto header = Header(0);
    std::fwrite(header.data(), 1, header.size(), file_);
    return {};
}

void WavWriter::Append(const std::int16_t* stereo, std::size_t frames) {
    if (!file_) return;
    // Cannot go below zero, as frames_ never passes the limit. Filling the room exactly does not
    // set full_; only a frame that has to be dropped does.
    const std::uint64_t room = kMaxFrames - frames_;
    if (frames > room) {
        frames = static_cast<std::size_t>(room);
        full_ = true;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::fwrite(stereo, kBytesPerFrame, frames, file_);
    } else {
        std::vector<std::uint8_t> bytes(frames * kBytesPerFrame);
        for (std::size_t i = 0; i < frames * 2; ++i)
            Put(&bytes[2 * i], static_cast<std::uint16_t>(stereo[i]), 2);
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
    }
    frames_ += frames;
}

void WavWriter::AppendSilence(std::uint64_t frames) {
    static const std::array<std::int16_t, 2 * 4096> kZeros{};
    // Goes through Append so that the size limit holds here too: 10,000 frames go out as 4,096,
    // 4,096 and 1,808, and the loop ends early once the file is full.
    while (frames > 0 && file_ && !full_) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, 4096));
        Append(kZeros.data(), n);
        frames -= n;
    }
}

void WavWriter::Close() {
    if (!file_) return;
    const auto header = Header(frames_);
    const bool written = std::fseek(file_, 0, SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                         !std::ferror(file_);
    // fclose flushes what is still buffered and can fail by itself. It runs even when the header
    // could not be written, so the file is released either way.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) Report("--audio-out=" + path_ + ": write failed");
    else if (full_) Report("--audio-out=" + path_ + ": cut off at the WAV format's 4 GiB");
}

}  // namespace platform::cdrom
