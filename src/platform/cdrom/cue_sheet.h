// SPDX-License-Identifier: MIT
// platform/cdrom/cue_sheet.h: a disc image's cue sheet, parsed and checked before any track file is opened.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cdrom {

struct CueTrack {
    int number = 0;  // 1..99
    int line = 0;    // of its TRACK command
    bool audio = true;
    std::uint32_t sectorBytes = 2352;     // bytes per sector in a BINARY file
    std::uint8_t control = 0;             // control nibble in bits 4..7, as the drive reports it
    std::uint32_t pregap = 0;             // PREGAP: silence in sectors, not in the file
    std::uint32_t postgap = 0;            // POSTGAP: silence in sectors, not in the file
    std::optional<std::uint32_t> index0;  // sectors from the start of the file
    std::uint32_t index1 = 0;
    int index1Line = 0;
};

struct CueFile {
    std::string name;     // as written in the sheet
    bool binary = false;  // BINARY: raw sectors; anything else is an audio file
    int line = 0;
    std::vector<CueTrack> tracks;
};

struct CueSheet {
    std::vector<CueFile> files;
};

// Parses a whole cue sheet. On a bad one returns false with error "CUE:LINE: message".
bool ParseCueSheet(std::string_view text, const std::string& cueName, CueSheet& sheet,
                   std::string& error);

}  // namespace platform::cdrom
