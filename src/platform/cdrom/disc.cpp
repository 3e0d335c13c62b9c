// SPDX-License-Identifier: MIT
// platform/cdrom/disc.cpp: lays a cue sheet's tracks out from sector 0 and reads frames across them.
#include "platform/cdrom/disc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/base/regular_files.h"
#include "platform/base/text.h"

namespace platform::cdrom {
namespace {

// The last position a Red Book address can hold is 255:59:74.
constexpr std::uint64_t kMaxLeadOut = 255ull * 60 * 75 + 59 * 75 + 74 - kLeadIn;
// Builds a disc from a cue sheet and answers questions about its sectors. LoadDisc parses the
// sheet, opens the files in sheet order and passes their lengths to LayOutDisc, where Layout
// strings tracks and gaps into one run of segments. A segment's file number indexes Disc::files,
// so both must keep the sheet's order. The lookups and ReadFrames all go through FindSegment,
// which depends on sorted segments and a finished lead-out.
constexpr std::size_t kMaxCueBytes = 1 << 20;

std::string AtLine(const std::string& cueName, int line, const std::string& message) {
    return cueName + ":" + std::to_string(line) + ": " + message;
}

// Rounds up without forming a + b - 1, which could overflow: 10,000 bytes in sectors of 2,352 are
// 4 whole ones and a rest, so 5.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// sector_ is the next free sector of the disc. File must be called in sheet order, and Finish
// after the last one, because the lead-out is wherever sector_ ends up.
class Layout {
public:
    Layout(const std::string& cueName, Disc& disc, std::string& error)
        : cueName_(cueName), disc_(disc), error_(error) {}

    // A track's region runs to the next track's INDEX 00, or to its INDEX 01 if it has none. With
    // track 2 at INDEX 00 = 300 and INDEX 01 = 450 in a file laid at sector 0 without added gaps,
    // track 1 gets sectors 0 to 299, and track 2's segment starts at 300 while its entry starts at
    // 450.
    bool File(const CueFile& file, int fileIndex, std::uint64_t length) {
        const std::size_t count = file.tracks.size();
        std::uint64_t regionStart = 0;  // sectors from the start of the file
        std::uint64_t byteStart = 0;    // BINARY only: where that sector begins
        for (std::size_t i = 0; i < count; ++i) {
            const CueTrack& track = file.tracks[i];
            // Audio files give their length in frames, so they are measured as decoded 16-bit
            // stereo: 4 bytes a frame, 2,352 a sector.
            const std::uint64_t sectorBytes =
                file.binary ? track.sectorBytes : 4 * kFramesPerSector;
            const std::uint64_t fileUnits = file.binary ? length : length * 4;  // in bytes
            // This must come before the subtraction below, which would wrap if byteStart were past
            // the end.
            if (byteStart > fileUnits || (byteStart == fileUnits && i + 1 == count))
                return Fail(track.index1Line, "track " + std::to_string(track.number) +
                                                  " starts past the end of " + file.name);
            std::uint64_t regionEnd = 0;
            if (i + 1 < count) {
                const CueTrack& next = file.tracks[i + 1];
                regionEnd = next.index0.value_or(next.index1);
            } else {
                // The last track takes the rest of the file, and a partial sector at the end
                // counts as a whole one.
                regionEnd = regionStart + CeilDiv(fileUnits - byteStart, sectorBytes);
            }
            // Together with the parser's ordering of the indexes, this leaves every region at
            // least one sector long.
            if (track.index1 >= regionEnd)
                return Fail(
                    track.index1Line,
                    "track " + std::to_string(track.number) +
                        (i + 1 < count ? " is empty" : " starts past the end of " + file.name));
            // The silence goes in before first is taken, so the track's segment and its INDEX 01
            // come after the pregap.
            if (!Silence(track.pregap, track.audio, track.line)) return false;
            const std::uint64_t first = sector_;
            DiscSegment segment;
            segment.start = static_cast<std::uint32_t>(sector_);
            segment.audio = track.audio;
            segment.file = fileIndex;
            segment.frameOffset = byteStart / 4;
            if (!Advance(regionEnd - regionStart, track.line)) return false;
            segment.sectors = static_cast<std::uint32_t>(sector_ - first);
            disc_.segments.push_back(segment);
            DiscTrack entry;
            entry.number = static_cast<std::uint8_t>(track.number);
            entry.start = static_cast<std::uint32_t>(first + (track.index1 - regionStart));
            entry.audio = track.audio;
            entry.control = track.control;
            disc_.tracks.push_back(entry);
            if (!Silence(track.postgap, track.audio, track.line)) return false;
            // Summed track by track because sector sizes can differ within a file: after 1,000
            // sectors of MODE1/2048 the next track begins at byte 2,048,000, whatever its own
            // sector size.
            byteStart += (regionEnd - regionStart) * sectorBytes;
            regionStart = regionEnd;
        }
        return true;
    }

    void Finish() { disc_.leadOut = static_cast<std::uint32_t>(sector_); }

private:
    bool Fail(int line, const std::string& message) {
        error_ = AtLine(cueName_, line, message);
        return false;
    }

    bool Advance(std::uint64_t sectors, int line) {
        // Comparing with the room left avoids an overflow in the sum. sector_ never passes
        // kMaxLeadOut, so the subtraction cannot wrap and the casts to 32 bits lose nothing.
        if (sectors > kMaxLeadOut - sector_)
            return Fail(line, "the disc would be longer than 255 minutes");
        sector_ += sectors;
        return true;
    }

    bool Silence(std::uint32_t sectors, bool audio, int line) {
        // An empty gap adds no segment, so no two segments share a start. file keeps its default
        // of -1, which marks silence.
        if (sectors == 0) return true;
        DiscSegment segment;
        segment.start = static_cast<std::uint32_t>(sector_);
        segment.sectors = sectors;
        segment.audio = audio;
        if (!Advance(sectors, line)) return false;
        disc_.segments.push_back(segment);
        return true;
    }

    const std::string& cueName_;
    Disc& disc_;
    std::string& error_;
    std::uint64_t sector_ = 0;
};

// Cue sheets written on other systems use backslashes and do not care about letter case.
std::filesystem::path ResolveTrackFile(const std::filesystem::path& directory, std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path path = directory / name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    // An empty path cannot be listed, so a bare file name is looked up in the current directory.
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    // Only the last component is matched without regard to case; the directories must exist as
    // written. With no match the path is returned unchanged, and opening it reports the error.
    const std::string wanted = ToLower(path.filename().string());
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (ToLower(it->path().filename().string()) == wanted) return it->path();
    }
    return path;
}

const DiscSegment* FindSegment(const Disc& disc, std::uint32_t sector) {
    if (sector >= disc.leadOut) return nullptr;
    // Finds the first segment that starts after the sector and steps back one. With starts 0, 300
    // and 750, sector 300 finds 750 and yields the segment at 300.
    const auto it =
        std::upper_bound(disc.segments.begin(), disc.segments.end(), sector,
                         [](std::uint32_t s, const DiscSegment& seg) { return s < seg.start; });
    return it == disc.segments.begin() ? nullptr : &*(it - 1);
}

}  // namespace

RedBook ToRedBook(std::uint32_t sector) {
    // Sector 0 is 00:02:00. Only the minute is clamped to fit its byte; the layout limit keeps the
    // lead-out at or below 255:59:74.
    const std::uint32_t t = sector + kLeadIn;
    RedBook rb;
    rb.minute = static_cast<std::uint8_t>(std::min<std::uint32_t>(t / (60 * 75), 255));
    rb.second = static_cast<std::uint8_t>(t / 75 % 60);
    rb.frame = static_cast<std::uint8_t>(t % 75);
    return rb;
}

std::int64_t FromRedBook(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) {
    // Signed because addresses before 00:02:00 lie ahead of sector 0: 00:00:00 gives -150.
    return (std::int64_t{minute} * 60 + second) * 75 + frame - kLeadIn;
}

bool LayOutDisc(const CueSheet& sheet, const std::vector<std::uint64_t>& fileLengths,
                const std::string& cueName, Disc& disc, std::string& error) {
    disc.tracks.clear();
    disc.segments.clear();
    Layout layout(cueName, disc, error);
    // fileLengths needs an entry for each file of the sheet; at() throws if it is shorter.
    for (std::size_t f = 0; f < sheet.files.size(); ++f) {
        if (!layout.File(sheet.files[f], static_cast<int>(f), fileLengths.at(f))) return false;
    }
    layout.Finish();
    return true;
}

Result<Disc> LoadDisc(const std::string& cuePath) {
    std::string text;
    if (const int code = ReadSmallFile(cuePath, kMaxCueBytes, text)) {
        return Error{code, "--cdrom=" + cuePath + ": " +
                               (code == EFBIG ? std::string("too large for a cue sheet")
                                : code == kNotRegularFile
                                    ? std::string("not a regular file (a cue sheet is wanted)")
                                    : FileErrorText(code))};
    }
    CueSheet sheet;
    std::string error;
    if (!ParseCueSheet(text, cuePath, sheet, error)) return Error{EINVAL, error};

    Disc disc;
    std::vector<std::uint64_t> lengths;
    const std::filesystem::path directory = std::filesystem::path(cuePath).parent_path();
    for (const CueFile& file : sheet.files) {
        const std::string path = ResolveTrackFile(directory, file.name).string();
        std::string why;
#if FIZZ_WITH_SNDFILE
        auto opened = file.binary ? OpenRawFile(path, why) : OpenAudioFile(path, why);
#else
        std::unique_ptr<TrackFile> opened;
        if (file.binary) {
            opened = OpenRawFile(path, why);
        } else {
            why =
                "this edition reads BINARY tracks only; compressed tracks need the desktop edition";
        }
#endif
        if (!opened) return Error{EINVAL, AtLine(cuePath, file.line, why)};
        lengths.push_back(opened->Length());
        disc.files.push_back(std::move(opened));
    }
    if (!LayOutDisc(sheet, lengths, cuePath, disc, error)) return Error{EINVAL, error};
    return disc;
}

const DiscTrack* FindTrack(const Disc& disc, std::uint8_t number) {
    for (const DiscTrack& track : disc.tracks)
        if (track.number == number) return &track;
    return nullptr;
}

bool IsAudioSector(const Disc& disc, std::uint32_t sector) {
    const DiscSegment* segment = FindSegment(disc, sector);
    // Gaps carry the audio mark of their track, so the silence around an audio track counts as
    // audio too.
    return segment && segment->audio;
}

std::uint32_t AudioRunEnd(const Disc& disc, std::uint32_t sector) {
    const DiscSegment* segment = FindSegment(disc, sector);
    if (!segment || !segment->audio) return std::min(sector, disc.leadOut);
    // Turns the pointer back into an iterator, then walks over following audio tracks and gaps to
    // the first data segment.
    for (auto it = disc.segments.begin() + (segment - disc.segments.data());
         it != disc.segments.end(); ++it)
        if (!it->audio) return it->start;
    return disc.leadOut;
}

void ReadFrames(Disc& disc, std::uint64_t frame, std::int16_t* stereo, std::size_t frames) {
    while (frames > 0) {
        const std::uint64_t sector = frame / kFramesPerSector;
        // The range test comes before the cast, so a huge frame number cannot be cut down to a
        // valid sector.
        const DiscSegment* segment =
            sector < disc.leadOut ? FindSegment(disc, static_cast<std::uint32_t>(sector)) : nullptr;
        if (!segment) {
            std::fill(stereo, stereo + frames * 2, std::int16_t{0});
            return;
        }
        const std::uint64_t segmentFrame = std::uint64_t{segment->start} * kFramesPerSector;
        const std::uint64_t segmentEnd =
            segmentFrame + std::uint64_t{segment->sectors} * kFramesPerSector;
        // Stops at the segment's end, and the loop goes on in the next one: from frame 176,300
        // with a boundary at sector 300 (frame 176,400), a request for 512 frames is split into
        // 100 and 412.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames, segmentEnd - frame));
        if (segment->file < 0 || !segment->audio) {
            std::fill(stereo, stereo + n * 2, std::int16_t{0});
        } else {
            disc.files[static_cast<std::size_t>(segment->file)]->Read(
                segment->frameOffset + (frame - segmentFrame), stereo, n);
        }
        stereo += n * 2;
        frames -= n;
        frame += n;
    }
}

}  // namespace platform::cdrom
