// SPDX-License-Identifier: MIT
// platform/cdrom/disc.h: a disc image as the drive sees it: tracks, lead-out and one flat run of sectors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "platform/base/result.h"
#include "platform/cdrom/cue_sheet.h"
#include "platform/cdrom/track_file.h"

namespace platform::cdrom {

constexpr std::uint32_t kFramesPerSector = 588;  // 2,352 bytes of 16-bit stereo
constexpr std::uint32_t kSectorsPerSecond = 75;
constexpr std::uint32_t kSampleRate = kFramesPerSector * kSectorsPerSecond;
constexpr std::uint32_t kLeadIn = 150;  // Red Book time runs two seconds ahead of HSG sectors

struct RedBook {
    std::uint8_t minute = 0, second = 0, frame = 0;
};
RedBook ToRedBook(std::uint32_t sector);
std::int64_t FromRedBook(std::uint8_t minute, std::uint8_t second, std::uint8_t frame);

struct DiscTrack {
    std::uint8_t number = 0;
    std::uint32_t start = 0;  // sector of INDEX 01
    bool audio = true;
    std::uint8_t control = 0;
};

// Sectors [start, start + sectors) come from one file, or are silence when file < 0.
struct DiscSegment {
    std::uint32_t start = 0;
    std::uint32_t sectors = 0;
    bool audio = true;
    int file = -1;
    std::uint64_t frameOffset = 0;  // file frame of the segment's first sector
};

struct Disc {
    std::vector<DiscTrack> tracks;
    std::vector<DiscSegment> segments;  // contiguous from sector 0 up to leadOut
    std::uint32_t leadOut = 0;
    std::vector<std::unique_ptr<TrackFile>> files;  // by the sheet's FILE order
};

// Lays a parsed sheet out over its files, given their lengths (bytes for BINARY files, frames
// for the others). False with error "CUE:LINE: message".
bool LayOutDisc(const CueSheet& sheet, const std::vector<std::uint64_t>& fileLengths,
                const std::string& cueName, Disc& disc, std::string& error);

// Reads the cue sheet and opens its files, which are named relative to the sheet. Fails with
// "--cdrom=CUE: reason" when the sheet cannot be read, else "CUE:LINE: message".
[[nodiscard]] Result<Disc> LoadDisc(const std::string& cuePath);

const DiscTrack* FindTrack(const Disc& disc, std::uint8_t number);
bool IsAudioSector(const Disc& disc, std::uint32_t sector);
// The first sector at or after `sector` that does not sound: a data track or the lead-out.
std::uint32_t AudioRunEnd(const Disc& disc, std::uint32_t sector);
// Stereo frames counted from sector 0; silence in gaps, data tracks and past the lead-out.
void ReadFrames(Disc& disc, std::uint64_t frame, std::int16_t* stereo, std::size_t frames);

}  // namespace platform::cdrom
