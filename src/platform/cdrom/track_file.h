// SPDX-License-Identifier: MIT
// platform/cdrom/track_file.h: the files a disc image's sectors come from: raw sectors or decoded audio.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::cdrom {

class TrackFile {
public:
    virtual ~TrackFile() = default;
    // Bytes for a raw file, sample frames for an audio file.
    virtual std::uint64_t Length() const = 0;
    // Stereo frames from frame position `frame` (a raw file's byte offset / 4); past the end,
    // or where the file cannot be read, there is silence.
    virtual void Read(std::uint64_t frame, std::int16_t* stereo, std::size_t frames) = 0;
};

// Raw 2,352-byte audio sectors, 16-bit little-endian stereo. error: one line without a prefix.
std::unique_ptr<TrackFile> OpenRawFile(const std::string& path, std::string& error);
#if FIZZ_WITH_SNDFILE
// Any format libsndfile finds from the content, 44,100 Hz, mono or stereo; exact length.
std::unique_ptr<TrackFile> OpenAudioFile(const std::string& path, std::string& error);
#endif

}  // namespace platform::cdrom
