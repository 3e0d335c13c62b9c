// SPDX-License-Identifier: MIT
// cdaudio/cd.h: the CD-ROM driver requests, the disc survey and the random-track playback.
#pragma once
#include <array>
#include <cstdint>
#include "platform/cd_protocol.h"
#include "platform/machine.h"

namespace cdaudio {

struct RedBookAddress {      // field order as the program keeps it, not the wire order
    std::uint8_t frame = 0;  // 0..74
    std::uint8_t minute = 0;
    std::uint8_t second = 0;  // 0..59
};

struct TrackEntry {
    RedBookAddress start;
};

constexpr std::size_t kIoctlBufferBytes = platform::cd::kIoctlBufferBytes;

struct CdState {
    std::uint16_t CdDrive = 0;
    std::uint8_t HighestTrack = 0;
    RedBookAddress LeadOut;
    std::array<TrackEntry, 256> TrackTable{};  // indexed 1..255
    std::uint8_t DoorOpen = 0, RedBookAddressing = 0, DiscPresent = 0;
    std::uint16_t TransferCount = 0;
    // IoctlBuffer and the request header live in the machine's real-mode segment at these offsets.
    std::uint16_t IoctlBufferOffset = 0x0100;
    std::uint16_t RequestHeaderOffset = 0x0140;
};

// Sends the 26-byte request header with this command code, IoctlBuffer and TransferCount.
void CdRequest(platform::Machine& machine, CdState& cd, std::uint8_t command);
// HSG sector of a Red Book position: 0:02:00 is sector 0.
std::int32_t RedBookToHsg(RedBookAddress address);
// 1 when bit n (0..7) of the byte is set.
std::uint8_t TestBit(unsigned n, std::uint8_t byte);

void CdGetDriveLetters(platform::Machine& machine, CdState& cd);
void CdCloseTray(platform::Machine& machine, CdState& cd);
void CdUnlockDoor(platform::Machine& machine, CdState& cd);
void CdReadDiskInfo(platform::Machine& machine, CdState& cd);
void CdReadTrackInfo(platform::Machine& machine, CdState& cd, std::uint8_t track);
void CdReadStatus(platform::Machine& machine, CdState& cd);
void CdStop(platform::Machine& machine, CdState& cd);
void CdPlay(platform::Machine& machine, CdState& cd, RedBookAddress start, RedBookAddress end);

void CdInit(platform::Machine& machine, CdState& cd);
void PlayRandomTrack(platform::Machine& machine, CdState& cd);

}  // namespace cdaudio
