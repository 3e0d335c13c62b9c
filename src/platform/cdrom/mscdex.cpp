// SPDX-License-Identifier: MIT
// platform/cdrom/mscdex.cpp: drive letters, IOCTL input and output, PLAY, STOP and RESUME AUDIO.
#include "platform/cdrom/mscdex.h"

#include "platform/cd_protocol.h"

#include <algorithm>

namespace platform::cdrom {
namespace {

// Answers the multiplex interrupt for one CD drive by reading and writing request packets in the
// program's real-mode memory. AnswerMultiplex chooses by AX; a driver request becomes a Request,
// whose Answer dispatches on the command byte to a handler that returns 0 or an error word.
// Packets and the control blocks they point at are reached through RealModeSegment::At, which
// gives nullptr when they do not fit. AnswerMultiplex must check the common header before Answer
// reads it, and it stores the status only after the handler has changed the drive.
constexpr std::size_t kSegmentBytes = 65536;
constexpr std::size_t kCommonHeader = 13;  // length, subunit, command, status, reserved
constexpr std::size_t kIoctlHeader = 20;   // ... media descriptor, transfer address, count
constexpr std::uint16_t kInvalidDrive = 0x000F;

using namespace platform::cd;

// Fills four bytes, so the caller must have checked for them: written at block + 3, it ends
// exactly at the seventh byte of the disk info block.
void PutRedBook(std::uint8_t* p, std::uint32_t sector) {  // frame, second, minute, unused
    const RedBook rb = ToRedBook(sector);
    p[0] = rb.frame;
    p[1] = rb.second;
    p[2] = rb.minute;
    p[3] = 0;
}

// Error(0x0C) gives 0x800C; AnswerMultiplex later adds the done bit, so the program reads 0x810C
// while no audio plays.
constexpr std::uint16_t Error(std::uint8_t code) { return kStatusError | code; }

struct Request {
    const RealModeSegment& memory;
    Drive& drive;
    const Disc& disc;
    std::uint16_t es, bx;

    std::uint8_t* Packet(std::size_t length) const { return memory.At(es, bx, length); }

    // The control block at the transfer address, when `need` bytes of it may be moved.
    std::uint8_t* ControlBlock(std::size_t need) const {
        // The full IOCTL header has to fit before its fields are read: offset at 14, segment at
        // 16, byte count at 18. A count below `need` is refused even if the memory itself would be
        // large enough.
        const std::uint8_t* header = Packet(kIoctlHeader);
        if (!header || Get16(header + 18) < need) return nullptr;
        return memory.At(Get16(header + 16), Get16(header + 14), need);
    }

    // A closed, locked drive reports 0x210; an open, unlocked one reports 0xA13, because an open
    // door also counts as having no disc.
    std::uint32_t DeviceStatus() const {
        std::uint32_t status = kStatusPlaysAudio | kStatusRedBook;
        if (drive.doorOpen) status |= kStatusDoorOpen | kStatusNoDisc;
        if (!drive.locked) status |= kStatusUnlocked;
        return status;
    }

    std::uint16_t IoctlInput() {
        // One byte is enough to read the function code. Each case then asks again for its whole
        // block, which yields the same address but checks the larger size before anything is
        // written.
        std::uint8_t* block = ControlBlock(1);
        if (!block) return Error(kErrorGeneralFailure);
        switch (block[0]) {
            case kDeviceStatus:
                if (!(block = ControlBlock(5))) return Error(kErrorGeneralFailure);
                Put32(block + 1, DeviceStatus());
                return 0;
            case kAudioDiskInfo:
                if (!(block = ControlBlock(7))) return Error(kErrorGeneralFailure);
                if (drive.doorOpen) return Error(kErrorNotReady);
                // front() and back() need at least one track in the list.
                block[1] = disc.tracks.front().number;
                block[2] = disc.tracks.back().number;
                PutRedBook(block + 3, disc.leadOut);
                return 0;
            case kAudioTrackInfo: {
                if (!(block = ControlBlock(7))) return Error(kErrorGeneralFailure);
                if (drive.doorOpen) return Error(kErrorNotReady);
                // The program supplies the track number in block[1]; the reply starts after it, at
                // block[2], and ends with the control byte at block[6].
                const DiscTrack* track = FindTrack(disc, block[1]);
                if (!track) return Error(kErrorSectorNotFound);
                PutRedBook(block + 2, track->start);
                block[6] = track->control;
                return 0;
            }
            default: return Error(kErrorUnknownCommand);
        }
    }

    std::uint16_t IoctlOutput() {
        std::uint8_t* block = ControlBlock(1);
        if (!block) return Error(kErrorGeneralFailure);
        switch (block[0]) {
            case kCloseTray: drive.doorOpen = false; return 0;
            case kLockDoor:  // or unlock it
                // Only 0 and 1 are accepted; another value fails and leaves the lock as it was.
                if (!(block = ControlBlock(2)) || block[1] > 1) return Error(kErrorGeneralFailure);
                drive.locked = block[1] == 1;
                return 0;
            default: return Error(kErrorUnknownCommand);
        }
    }

    // The addressing mode is at byte 13, the start at 14 and the sector count at 18. StartPlay
    // comes after all the checks, so a refused request leaves a running play alone.
    std::uint16_t PlayAudio() {
        const std::uint8_t* packet = Packet(kPlayPacketBytes);
        if (!packet) return Error(kErrorGeneralFailure);
        std::int64_t start = 0;
        switch (packet[13]) {
            case 0: start = Get32(packet + 14); break;  // HSG sector
            // The packet holds frame, second, minute in rising order, so the bytes are passed in
            // reverse. The signed 64-bit start holds any 32-bit sector number and still lets the
            // range test below catch a negative one.
            case 1: start = FromRedBook(packet[16], packet[15], packet[14]); break;
            default: return Error(kErrorGeneralFailure);
        }
        const std::uint32_t count = Get32(packet + 18);
        if (drive.doorOpen) return Error(kErrorNotReady);
        if (start < 0 || start >= disc.leadOut) return Error(kErrorSectorNotFound);
        const auto first = static_cast<std::uint32_t>(start);
        if (!IsAudioSector(disc, first)) return Error(kErrorGeneralFailure);
        // A real drive plays on across track boundaries, up to a data track or the lead-out.
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{first} + count, AudioRunEnd(disc, first));
        // The sum above is made in 64 bits, so a huge count such as 0xFFFFFFFF is cut to the end
        // of the audio run and cannot wrap to a sector before the start.
        StartPlay(drive, std::uint64_t{first} * kFramesPerSector, end * kFramesPerSector);
        return 0;
    }

    std::uint16_t Answer() {
        // Not tested for nullptr, because AnswerMultiplex has already fetched the same 13 bytes.
        const std::uint8_t* packet = Packet(kCommonHeader);
        if (packet[1] != 0) return Error(kErrorUnknownUnit);
        switch (packet[2]) {
            case kIoctlInput: return IoctlInput();
            case kIoctlOutput: return IoctlOutput();
            case kPlayAudio: return PlayAudio();
            case kStopAudio: StopAudio(drive); return 0;
            case kResumeAudio: return ResumeAudio(drive) ? 0 : Error(kErrorGeneralFailure);
            default: return Error(kErrorUnknownCommand);
        }
    }
};

}  // namespace

std::uint8_t* RealModeSegment::At(std::uint16_t seg, std::uint16_t off, std::size_t length) const {
    // Signed arithmetic lets a lower segment be recognised. With segment 0x2000, 2010:0020 gives
    // 0x120, and 1FFF:0010 gives 0, still inside; 1FFF:0000 gives -16 and is refused. At delta
    // 65530 a length of 6 just fits and 7 does not.
    const std::int64_t delta = (std::int64_t{seg} - segment) * 16 + off;
    if (!base || delta < 0 || static_cast<std::size_t>(delta) + length > kSegmentBytes)
        return nullptr;
    return base + delta;
}

bool AnswerMultiplex(Registers& regs, const RealModeSegment& memory, Drive& drive,
                     const Disc& disc) {
    switch (regs.ax) {
        case kDriveLetters:
            regs.bx = 1;
            regs.cx = kCdDriveNumber;
            return true;
        case kSendRequest: {
            if (regs.cx != kCdDriveNumber) {
                regs.ax = kInvalidDrive;
                return true;
            }
            Request request{memory, drive, disc, regs.es, regs.bx};
            std::uint8_t* packet = request.Packet(kCommonHeader);
            if (!packet) return true;  // nowhere the driver could write its answer
            std::uint16_t status = request.Answer();
            // Busy is read after the handler, so it reflects what the request did. An unknown
            // command during a play gives 0x8303: error, busy, done and code 3.
            if (drive.state == AudioState::Playing) status |= kStatusBusy;
            Put16(packet + 3, status | kStatusDone);
            return true;
        }
        default: return false;
    }
}

}  // namespace platform::cdrom
