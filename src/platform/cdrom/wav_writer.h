// SPDX-License-Identifier: MIT
// platform/cdrom/wav_writer.h: a 44,100 Hz 16-bit stereo WAV file written as it goes, sized at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "platform/base/result.h"

namespace platform::cdrom {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Fails with "--audio-out=FILE: reason".
    [[nodiscard]] Result<void> Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Append(const std::int16_t* stereo, std::size_t frames);
    void AppendSilence(std::uint64_t frames);
    bool Full() const { return full_; }
    // Writes the sizes into the header. A write that failed, or output past the format's 4 GiB,
    // is reported in one line on stderr.
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::uint64_t frames_ = 0;
    bool full_ = false;
};

}  // namespace platform::cdrom
