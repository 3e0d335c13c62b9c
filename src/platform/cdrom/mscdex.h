// SPDX-License-Identifier: MIT
// platform/cdrom/mscdex.h: the CD-ROM extension's INT 2Fh functions and the requests its driver answers.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/cdrom/disc.h"
#include "platform/cdrom/drive.h"
#include "platform/machine.h"

namespace platform::cdrom {

constexpr std::uint16_t kCdDriveNumber = 3;  // D:

// Request status word: bit 15 error (code in the low byte), bit 9 busy (audio plays), bit 8 done.
constexpr std::uint16_t kStatusError = 0x8000;
constexpr std::uint16_t kStatusBusy = 0x0200;
constexpr std::uint16_t kStatusDone = 0x0100;
enum : std::uint8_t {
    kErrorUnknownUnit = 0x01,
    kErrorNotReady = 0x02,
    kErrorUnknownCommand = 0x03,
    kErrorSectorNotFound = 0x08,
    kErrorGeneralFailure = 0x0C,
};

// Device status bits (IOCTL input 6).
constexpr std::uint32_t kStatusDoorOpen = 1u << 0;
constexpr std::uint32_t kStatusUnlocked = 1u << 1;
constexpr std::uint32_t kStatusPlaysAudio = 1u << 4;
constexpr std::uint32_t kStatusRedBook = 1u << 9;
constexpr std::uint32_t kStatusNoDisc = 1u << 11;

// The 64 KiB real-mode segment that the program's buffers live in.
struct RealModeSegment {
    std::uint8_t* base = nullptr;
    std::uint16_t segment = 0;
    // The bytes at seg:off, or nullptr when [seg:off, +length) is not inside this segment.
    std::uint8_t* At(std::uint16_t seg, std::uint16_t off, std::size_t length) const;
};

// Answers one INT 2Fh call as the extension with its one drive. False when it is not a call the
// extension answers (registers and memory are then untouched).
bool AnswerMultiplex(Registers& regs, const RealModeSegment& memory, Drive& drive,
                     const Disc& disc);

}  // namespace platform::cdrom
