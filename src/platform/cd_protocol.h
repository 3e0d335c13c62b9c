// SPDX-License-Identifier: MIT
// platform/cd_protocol.h: the CD-ROM extension's INT 2Fh interface, as the program sends it and
// the emulated driver answers it: function numbers, request commands, control codes and the
// little-endian packet fields.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::cd {

constexpr std::uint16_t kDriveLetters = 0x1500;  // AX: how many CD drives (BX), the first (CX)
constexpr std::uint16_t kSendRequest = 0x1510;   // AX: the request at ES:BX to drive CX

// A request's command code, byte 2 of its header.
enum Command : std::uint8_t {
    kIoctlInput = 3,
    kIoctlOutput = 12,
    kPlayAudio = 132,
    kStopAudio = 133,
    kResumeAudio = 136,
};

// The first byte of an IOCTL control block.
enum IoctlInputCode : std::uint8_t { kDeviceStatus = 6, kAudioDiskInfo = 10, kAudioTrackInfo = 11 };
enum IoctlOutputCode : std::uint8_t { kLockDoor = 1, kCloseTray = 5 };

constexpr std::size_t kRequestHeaderBytes = 26;  // what the program clears and the log shows
constexpr std::size_t kPlayPacketBytes = 22;     // header, addressing mode, start, sector count
constexpr std::size_t kIoctlBufferBytes = 33;    // the program's control block buffer

inline void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, static_cast<std::uint16_t>(v));
    Put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace platform::cd
