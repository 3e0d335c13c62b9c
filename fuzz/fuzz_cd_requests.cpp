// SPDX-License-Identifier: MIT
// fuzz/fuzz_cd_requests.cpp: any sequence of INT 2Fh calls and request packets against one drive
// holding a three-track disc: the drive's state stays one a player could be in.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cdrom/cue_sheet.h"
#include "platform/cdrom/disc.h"
#include "platform/cdrom/mscdex.h"

using namespace platform::cdrom;

namespace {

constexpr std::size_t kStepBytes =
    1 + 1 + 2 + 26 + 33;  // call, segment pick, offset, packet, buffer
constexpr std::uint16_t kSegment = 0x1000;

const Disc& TheDisc() {
    static const Disc* disc = [] {
        const char* cue =
            "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
            "TRACK 02 AUDIO\nPREGAP 00:02:00\nINDEX 01 00:10:00\n"
            "FILE \"b.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:01:00\n";
        CueSheet sheet;
        std::string error;
        auto* d = new Disc;
        if (!ParseCueSheet(cue, "d.cue", sheet, error) ||
            !LayOutDisc(sheet, {2352ull * 75 * 20, 44100ull * 30}, "d.cue", *d, error))
            __builtin_trap();
        return d;
    }();
    return *disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Disc& disc = TheDisc();
    std::vector<std::uint8_t> memory(65536);
    const RealModeSegment segment{memory.data(), kSegment};
    Drive drive;
    const std::uint64_t leadOut = std::uint64_t{disc.leadOut} * kFramesPerSector;
    for (std::size_t at = 0; at + kStepBytes <= size; at += kStepBytes) {
        const std::uint8_t* step = data + at;
        platform::Registers regs;
        const std::uint16_t calls[] = {0x1500, 0x1510, 0x1510, 0x1510, 0x150B, 0x150D, 0x1501};
        regs.ax = calls[step[0] % 7];
        regs.cx = step[0] & 0x80 ? kCdDriveNumber : step[0] & 0x0F;
        regs.es =
            step[1] & 1 ? kSegment : static_cast<std::uint16_t>(kSegment + (step[1] >> 1) - 64);
        regs.bx = static_cast<std::uint16_t>(step[2] | step[3] << 8);
        // The packet where BX points when that fits, and the buffer where its address may point.
        if (regs.bx <= 65536 - 26) std::memcpy(memory.data() + regs.bx, step + 4, 26);
        std::memcpy(memory.data() + 0x8000, step + 30, 33);
        AnswerMultiplex(regs, segment, drive, disc);
        if (drive.state == AudioState::Playing &&
            (drive.position >= drive.end || drive.end > leadOut))
            __builtin_trap();
        if (drive.state == AudioState::Playing) AdvancePlay(drive, step[0] * 100u);
    }
    return 0;
}
