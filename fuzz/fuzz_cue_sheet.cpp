// SPDX-License-Identifier: MIT
// fuzz/fuzz_cue_sheet.cpp: any bytes as a cue sheet, laid out over files of made-up lengths, then
// any packet sent to the drive that holds the disc.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cdrom/cue_sheet.h"
#include "platform/cdrom/disc.h"
#include "platform/cdrom/mscdex.h"

namespace {

using namespace platform::cdrom;

constexpr std::size_t kPacketBytes = 40;

void CheckLayout(const Disc& disc) {
    std::uint32_t next = 0;
    for (const DiscSegment& s : disc.segments) {
        if (s.start != next || s.sectors == 0) __builtin_trap();
        next += s.sectors;
    }
    if (next != disc.leadOut) __builtin_trap();
    for (const DiscTrack& t : disc.tracks) {
        if (t.start >= disc.leadOut || IsAudioSector(disc, t.start) != t.audio) __builtin_trap();
        if (AudioRunEnd(disc, t.start) > disc.leadOut) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tail is a device request; the rest is the sheet.
    const std::size_t packet = size > kPacketBytes ? kPacketBytes : 0;
    const std::string text(reinterpret_cast<const char*>(data), size - packet);
    CueSheet sheet;
    std::string error;
    if (!ParseCueSheet(text, "f.cue", sheet, error)) {
        if (error.rfind("f.cue:", 0) != 0 || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    // File lengths from the sheet's own text, so that short, exact and huge files all occur.
    std::vector<std::uint64_t> lengths;
    for (std::size_t i = 0; i < sheet.files.size(); ++i) {
        const std::uint64_t seed = sheet.files[i].name.size() * 2654435761u + text.size();
        lengths.push_back((seed % 7 == 0) ? (seed << 20) : seed % 5000000);
    }
    Disc disc;
    if (!LayOutDisc(sheet, lengths, "f.cue", disc, error)) {
        if (error.rfind("f.cue:", 0) != 0) __builtin_trap();
        return 0;
    }
    CheckLayout(disc);
    if (packet == 0) return 0;
    std::vector<std::uint8_t> memory(65536);
    std::memcpy(memory.data() + 0xFFE0 - kPacketBytes, data + size - packet, packet);
    const RealModeSegment segment{memory.data(), 0x1000};
    platform::Registers regs;
    regs.ax = 0x1510;
    regs.cx = kCdDriveNumber;
    regs.es = 0x1000;
    regs.bx = static_cast<std::uint16_t>(0xFFE0 - kPacketBytes +
                                         (data[size - 1] & 0x3F));  // may run off the end
    Drive drive;
    AnswerMultiplex(regs, segment, drive, disc);
    if (drive.state == AudioState::Playing &&
        (drive.position >= drive.end || drive.end > std::uint64_t{disc.leadOut} * kFramesPerSector))
        __builtin_trap();
    return 0;
}
