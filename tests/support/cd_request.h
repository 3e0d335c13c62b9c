// SPDX-License-Identifier: MIT
// support/cd_request.h: the device request packets the CD tests and benchmarks send the drive.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cdrom/extension.h"
#include "platform/machine.h"

namespace cdtest {

// Where the tests put their request packet in the real-mode segment.
constexpr std::uint16_t kPacket = 0x0200;

constexpr std::uint32_t FarAddress(std::uint16_t segment, std::uint16_t offset) {
    return std::uint32_t{segment} << 16 | offset;
}

// A device request header as its bytes lie in memory: the length at 0, the subunit at 1, the
// command code at 2 (the drive writes its status at 3), the addressing mode at 13, a 32-bit field
// at 14 (the transfer address, offset first, or a PLAY's first sector) and the count at 18
// (16 bits for IOCTL, 32 for PLAY). Every other byte is zero.
struct RequestHeader {
    std::uint8_t length = 0;
    std::uint8_t subunit = 0;
    std::uint8_t command = 0;
    std::uint8_t addressingMode = 0;
    std::uint32_t address = 0;
    std::uint32_t count = 0;

    std::vector<std::uint8_t> Bytes(std::size_t size = 26) const {
        std::vector<std::uint8_t> p(size < 22 ? 22 : size, 0);
        p[0] = length;
        p[1] = subunit;
        p[2] = command;
        p[13] = addressingMode;
        for (int i = 0; i < 4; ++i) {
            p[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (8 * i));
            p[18 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
        }
        p.resize(size);
        return p;
    }
};

// Writes the packet's first `size` bytes at kPacket of the segment and hands it to drive D: as
// the program does (INT 2Fh AX=1510h, CX=3, ES:BX); returns the registers as the drive left them.
inline platform::Registers SendRequest(platform::cdrom::Extension& extension,
                                       std::vector<std::uint8_t>& memory, std::uint16_t segment,
                                       const RequestHeader& header, std::uint64_t nowUs,
                                       std::size_t size = 26) {
    const std::vector<std::uint8_t> bytes = header.Bytes(size);
    std::copy(bytes.begin(), bytes.end(), memory.begin() + kPacket);
    platform::Registers regs;
    regs.ax = 0x1510;
    regs.cx = 3;
    regs.es = segment;
    regs.bx = kPacket;
    extension.Int2F(regs, memory.data(), segment, nowUs);
    return regs;
}

}  // namespace cdtest
