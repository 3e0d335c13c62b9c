// SPDX-License-Identifier: MIT
// cdaudio/requests.cpp: the driver requests, built byte for byte in the real-mode buffers.
#include <cstring>
#include "cdaudio/cd.h"
#include "platform/cd_protocol.h"

namespace cdaudio {
namespace {

using namespace platform::cd;

// Builds CD audio requests in conventional memory and hands them to the driver through interrupt
// 2F. Control commands put a small block in the shared IOCTL buffer, and CdRequest then fills a
// separate header that points at it; the read commands copy the driver's answer out of that same
// buffer. CdPlay instead builds its whole packet in the IOCTL buffer and sends it without the
// header. These commands clear the buffer first, so a reply lasts only until the next one, and
// cd.CdDrive must be set before anything is sent.
constexpr std::uint16_t kIoctlTransfer = 16;  // more than any control block the driver moves
constexpr std::uint16_t kStopTransfer = 8;
constexpr std::uint8_t kPlayLength = 32;

std::uint8_t* IoctlBuffer(platform::Machine& machine, const CdState& cd) {
    return machine.ConventionalMemory() + cd.IoctlBufferOffset;
}

std::uint8_t* ClearedIoctlBuffer(platform::Machine& machine, const CdState& cd) {
    std::uint8_t* buffer = IoctlBuffer(machine, cd);
    std::memset(buffer, 0, kIoctlBufferBytes);
    return buffer;
}

void SendToDriver(platform::Machine& machine, const CdState& cd, std::uint16_t packetOffset) {
    platform::Registers regs;
    regs.ax = kSendRequest;
    regs.cx = cd.CdDrive;
    regs.es = machine.ConventionalSegment();
    regs.bx = packetOffset;
    machine.Int2F(regs);
}

// The IOCTL sequence: clear the buffer, write the control block, send with count 16.
std::uint8_t* Ioctl(platform::Machine& machine, CdState& cd, std::uint8_t command,
                    std::uint8_t code, std::uint8_t argument = 0) {
    std::uint8_t* buffer = ClearedIoctlBuffer(machine, cd);
    buffer[0] = code;
    buffer[1] = argument;
    cd.TransferCount = kIoctlTransfer;
    CdRequest(machine, cd, command);
    return buffer;
}

}  // namespace

// The 150 takes off the two seconds of 75 frames that lie before block 0: 0:02:00 gives 0, and
// 1:02:00 gives (60 + 2) * 75 - 150 = 4500. An address below two seconds comes out negative.
std::int32_t RedBookToHsg(RedBookAddress address) {
    const auto minutes = static_cast<std::uint16_t>(address.minute * 60);
    return (std::int32_t{minutes} + address.second) * 75 + address.frame - 150;
}

std::uint8_t TestBit(unsigned n, std::uint8_t byte) {
    return static_cast<std::uint8_t>((byte >> n) & 1);
}

// The caller must have filled the IOCTL buffer and set TransferCount, because the header takes the
// buffer's address, offset before segment, and that count as they stand.
void CdRequest(platform::Machine& machine, CdState& cd, std::uint8_t command) {
    std::uint8_t* header = machine.ConventionalMemory() + cd.RequestHeaderOffset;
    std::memset(header, 0, kRequestHeaderBytes);
    header[2] = command;
    Put16(header + 14, cd.IoctlBufferOffset);
    Put16(header + 16, machine.ConventionalSegment());
    Put16(header + 18, cd.TransferCount);
    SendToDriver(machine, cd, cd.RequestHeaderOffset);
}

void CdGetDriveLetters(platform::Machine& machine, CdState& cd) {
    platform::Registers regs;
    regs.ax = kDriveLetters;
    regs.bx = 0;
    machine.Int2F(regs);
    cd.CdDrive = regs.cx;
}

void CdCloseTray(platform::Machine& machine, CdState& cd) {
    Ioctl(machine, cd, kIoctlOutput, kCloseTray);
}

void CdUnlockDoor(platform::Machine& machine, CdState& cd) {
    Ioctl(machine, cd, kIoctlOutput, kLockDoor, 0);
}

void CdReadDiskInfo(platform::Machine& machine, CdState& cd) {
    const std::uint8_t* buffer = Ioctl(machine, cd, kIoctlInput, kAudioDiskInfo);
    cd.HighestTrack = buffer[2];
    cd.LeadOut.frame = buffer[3];
    cd.LeadOut.second = buffer[4];
    cd.LeadOut.minute = buffer[5];
}

void CdReadTrackInfo(platform::Machine& machine, CdState& cd, std::uint8_t track) {
    const std::uint8_t* buffer = Ioctl(machine, cd, kIoctlInput, kAudioTrackInfo, track);
    // The track number indexes the table directly, so it must lie within TrackTable.
    RedBookAddress& start = cd.TrackTable[track].start;
    start.frame = buffer[2];
    start.second = buffer[3];
    start.minute = buffer[4];
}

void CdReadStatus(platform::Machine& machine, CdState& cd) {
    const std::uint8_t* buffer = Ioctl(machine, cd, kIoctlInput, kDeviceStatus);
    // Bit 3 of buffer[2] means that no disc is in, hence the inversion: 0x08 there gives
    // DiscPresent 0, while 0x02 gives DiscPresent 1 and RedBookAddressing 1.
    cd.DoorOpen = TestBit(0, buffer[1]);
    cd.RedBookAddressing = TestBit(1, buffer[2]);
    cd.DiscPresent = static_cast<std::uint8_t>(1 - TestBit(3, buffer[2]));
}

void CdStop(platform::Machine& machine, CdState& cd) {
    ClearedIoctlBuffer(machine, cd);
    cd.TransferCount = kStopTransfer;
    CdRequest(machine, cd, kStopAudio);
}

void CdPlay(platform::Machine& machine, CdState& cd, RedBookAddress start, RedBookAddress end) {
    std::uint8_t* packet = ClearedIoctlBuffer(machine, cd);
    packet[0] = kPlayLength;
    packet[2] = kPlayAudio;  // byte 13 stays 0: HSG addressing
    const std::int32_t first = RedBookToHsg(start);
    const std::int32_t count = RedBookToHsg(end) - first;
    Put32(packet + 14, static_cast<std::uint32_t>(first));
    Put32(packet + 18, static_cast<std::uint32_t>(count));
    // When the end is at or before the start, the packet has been written but is not sent, so the
    // drive gets no play request.
    if (count <= 0) return;
    SendToDriver(machine, cd, cd.IoctlBufferOffset);
}

}  // namespace cdaudio
