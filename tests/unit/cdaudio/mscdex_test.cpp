// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/mscdex_test.cpp: the emulated extension and drive, sent hand-built packets.
#include <gtest/gtest.h>

#include "support/cd_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using cdtest::kPacket;
// Plays the part of a DOS program: it issues INT 2Fh calls and driver requests to the emulated
// CD-ROM extension and checks registers, status words and reply bytes. Rig owns the extension and
// a 64 KB segment, with the packet at kPacket and the control block at this offset. Request and
// Play build a packet there, send it and return the status word the driver wrote back; Block and
// DeviceStatus then read the reply. Consecutive requests on one Rig share drive state such as
// lock, door and pause, so their order within a test matters.
constexpr std::uint16_t kBuffer = 0x0300;

// An extension and the real-mode segment its requests live in.
struct Rig {
    std::unique_ptr<platform::cdrom::Extension> extension;
    // One full segment, so that a 16-bit offset always lands inside it. The 0xEE filling keeps
    // untouched bytes from passing as zeros.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536, 0xEE);
    // Stays 0 throughout these tests, so no play runs out by the clock between two requests.
    std::uint64_t nowUs = 0;

    explicit Rig(const platform::cdrom::ExtensionOptions& options)
        : extension(cdtest::CreateExtension(options)) {}

    // Works on a copy and returns it, so the caller's registers stay as they were and can be used
    // for the next call.
    platform::Registers Call(platform::Registers regs) {
        extension->Int2F(regs, memory.data(), cdtest::kSegment, nowUs);
        return regs;
    }

    // The status word lies at bytes 3 and 4 of the packet, low byte first: 00 03 reads as 0x0300,
    // done and busy.
    std::uint16_t Status() const {
        return static_cast<std::uint16_t>(memory[kPacket + 3] | memory[kPacket + 4] << 8);
    }

    // An IOCTL or STOP request; the control block goes to kBuffer, unless it is placed elsewhere.
    std::uint16_t Request(std::uint8_t command, Bytes block, std::uint16_t count = 16,
                          std::uint8_t subunit = 0, std::uint16_t bufferSegment = cdtest::kSegment,
                          std::uint16_t bufferOffset = kBuffer) {
        // Clears the block first, so that bytes the driver does not write read back as zero
        // instead of showing the previous reply.
        std::fill(memory.begin() + kBuffer, memory.begin() + kBuffer + 33, std::uint8_t{0});
        std::copy(block.begin(), block.end(), memory.begin() + kBuffer);
        // Only the address in the packet follows bufferSegment and bufferOffset; the block itself
        // was written at kBuffer either way. This lets a test pass an address outside the segment,
        // or another spelling of the same one.
        Send({.subunit = subunit,
              .command = command,
              .address = cdtest::FarAddress(bufferSegment, bufferOffset),
              .count = count});
        return Status();
    }

    // In mode 0 start is a sector number, in mode 1 a packed Red Book address. A play request is
    // longer than the others, hence the size of 33 instead of 26.
    std::uint16_t Play(std::uint32_t start, std::uint32_t count, std::uint8_t mode = 0) {
        Send({.length = 32,
              .command = 132,
              .addressingMode = mode,
              .address = start,
              .count = count},
             33);
        return Status();
    }

    std::uint16_t Stop() { return Request(133, {}, 8); }
    std::uint16_t Resume() { return Request(136, {}, 8); }

    Bytes Block(std::size_t n) const {
        return Bytes(memory.begin() + kBuffer, memory.begin() + kBuffer + static_cast<long>(n));
    }

    // Sends IOCTL input 6 and puts the four bytes after the code together from the highest down:
    // 12 02 00 00 gives 0x212. The request's own status word is not looked at.
    std::uint32_t DeviceStatus() {
        Request(3, {6});
        std::uint32_t s = 0;
        for (int i = 3; i >= 0; --i) s = s << 8 | memory[kBuffer + 1 + static_cast<std::size_t>(i)];
        return s;
    }

private:
    void Send(const cdtest::RequestHeader& header, std::size_t size = 26) {
        cdtest::SendRequest(*extension, memory, cdtest::kSegment, header, nowUs, size);
    }
};

constexpr std::uint16_t kDone = 0x0100, kBusy = 0x0200;
// Sets the error bit 0x8000 and the done bit 0x0100 above the code, so code 0x0C becomes 0x810C.
// Comparing the whole word also proves that the busy bit is clear.
constexpr std::uint16_t Err(std::uint8_t code) { return static_cast<std::uint16_t>(0x8100 | code); }

class Mscdex : public ::testing::Test {
protected:
    // Must stay ahead of bin and data: members are initialised in the order of declaration, and
    // both discs are made inside this directory.
    cdtest::TempDir dir;
    std::string bin = cdtest::MakeTestDisc(dir, "bin");
    std::string data = cdtest::MakeTestDisc(dir, "data");
};

TEST_F(Mscdex, MultiplexFunctions) {
    Rig rig(cdtest::CdOptions(bin));
    platform::Registers regs;
    regs.ax = 0x1500;
    const platform::Registers letters = rig.Call(regs);
    EXPECT_EQ(letters.bx, 1);
    // Drives count from A: = 0, so 3 is D:.
    EXPECT_EQ(letters.cx, 3);

    regs = {};
    regs.ax = 0x1501;
    regs.bx = 0x1234;
    const platform::Registers other = rig.Call(regs);
    EXPECT_EQ(other.ax, 0x1501) << "functions it does not know are passed on untouched";
    EXPECT_EQ(other.bx, 0x1234);

    regs = {};
    regs.ax = 0x1510;
    regs.cx = 2;  // C: is no CD-ROM drive
    regs.es = cdtest::kSegment;
    regs.bx = kPacket;
    // Error 0x0F is the DOS code for an invalid drive.
    EXPECT_EQ(rig.Call(regs).ax, 0x000F);
}

TEST_F(Mscdex, DeviceStatusDoorAndLock) {
    Rig closed(cdtest::CdOptions(bin));
    EXPECT_EQ(closed.DeviceStatus(), 0x212u) << "unlocked, plays audio, Red Book";
    EXPECT_EQ(closed.Request(12, {1, 1}), kDone);
    EXPECT_EQ(closed.DeviceStatus(), 0x210u) << "locked";
    EXPECT_EQ(closed.Request(12, {1, 0}), kDone);
    EXPECT_EQ(closed.DeviceStatus(), 0x212u);
    // The lock byte takes 0 or 1; any other value tried here, 2, is answered as a general failure.
    EXPECT_EQ(closed.Request(12, {1, 2}), Err(0x0C));

    auto options = cdtest::CdOptions(bin);
    options.cdromDoorOpen = true;
    Rig open(options);
    // 0xA13 is the closed value 0x212 with 0x801 added: bit 0 for the open door and bit 11 for the
    // missing disc.
    EXPECT_EQ(open.DeviceStatus(), 0xA13u) << "door open, and no disc to be seen";
    EXPECT_EQ(open.Request(3, {10}), Err(0x02));
    EXPECT_EQ(open.Block(7), (Bytes{10, 0, 0, 0, 0, 0, 0}))
        << "a refused request leaves the buffer";
    EXPECT_EQ(open.Request(3, {11, 1}), Err(0x02));
    EXPECT_EQ(open.Play(0, 10), Err(0x02));
    EXPECT_EQ(open.Request(12, {5}), kDone);
    EXPECT_EQ(open.DeviceStatus(), 0x212u) << "the tray closed on the disc";
    EXPECT_EQ(open.Request(3, {10}), kDone);
}

TEST_F(Mscdex, DiskAndTrackInfo) {
    Rig rig(cdtest::CdOptions(bin));
    EXPECT_EQ(rig.Request(3, {10}), kDone);
    // Positions come as frame, second, minute and include the two-second offset: lead-out 400 +
    // 150 = 550 = 7 * 75 + 25.
    EXPECT_EQ(rig.Block(8), (Bytes{10, 1, 3, 25, 7, 0, 0, 0})) << "tracks 1..3, lead-out 0:07:25";
    struct Case {
        std::uint8_t track;
        std::uint16_t status;
        Bytes block;
    };
    const Case cases[] = {
        {1, kDone, {11, 1, 0, 2, 0, 0, 0, 0}},
        {2, kDone, {11, 2, 50, 3, 0, 0, 0, 0}},  // sector 125: 0:03:50
        {3, kDone, {11, 3, 40, 5, 0, 0, 0, 0}},  // sector 265: 0:05:40
        {4, Err(0x08), {11, 4, 0, 0, 0, 0, 0, 0}},
        {0, Err(0x08), {11, 0, 0, 0, 0, 0, 0, 0}},
        {255, Err(0x08), {11, 255, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A track number outside 1 to 3 gives error 8 and leaves the block as it was sent, so the
        // expected bytes end in the cleared zeros.
        EXPECT_EQ(rig.Request(3, {11, c.track}), c.status) << int(c.track);
        EXPECT_EQ(rig.Block(8), c.block) << int(c.track);
    }
    Rig mixed(cdtest::CdOptions(data));
    EXPECT_EQ(mixed.Request(3, {11, 1}), kDone);
    EXPECT_EQ(mixed.Block(7), (Bytes{11, 1, 0, 2, 0, 0, 0x40})) << "a data track's control byte";
    EXPECT_EQ(mixed.Request(3, {11, 2}), kDone);
    EXPECT_EQ(mixed.Block(7)[6], 0);
}

TEST_F(Mscdex, RefusedRequests) {
    Rig rig(cdtest::CdOptions(bin));
    EXPECT_EQ(rig.Request(3, {10}, 16, 1), Err(0x01)) << "subunit 1";
    EXPECT_EQ(rig.Request(128, {}), Err(0x03)) << "READ LONG";
    EXPECT_EQ(rig.Request(3, {99}), Err(0x03)) << "unknown IOCTL input";
    EXPECT_EQ(rig.Request(12, {0}), Err(0x03)) << "eject is not offered";
    EXPECT_EQ(rig.Request(3, {10}, 6), Err(0x0C)) << "a count too small for the block";
    // 0x1000 paragraphs of 16 bytes are 64 KB, so this address is the first byte behind the
    // segment.
    EXPECT_EQ(rig.Request(3, {10}, 16, 0, cdtest::kSegment + 0x1000, 0), Err(0x0C))
        << "outside the segment";
    // One paragraph less moves the segment down 16 bytes and the offset makes up for it with 0x10,
    // so the driver must compare linear addresses and not segment values.
    EXPECT_EQ(rig.Request(3, {10}, 16, 0, cdtest::kSegment - 1, 0x10 + kBuffer), kDone)
        << "another segment:offset for the same address";
    EXPECT_EQ(rig.Play(400, 10), Err(0x08)) << "at the lead-out";
    // The count would carry the play up to sector 75, well onto the disc, but the start alone
    // decides.
    EXPECT_EQ(rig.Play(static_cast<std::uint32_t>(-150), 225), Err(0x08)) << "in the lead-in";
    EXPECT_EQ(rig.Play(0, 10, 2), Err(0x0C)) << "unknown addressing mode";
    EXPECT_EQ(rig.Resume(), Err(0x0C)) << "nothing paused";

    Rig mixed(cdtest::CdOptions(data));
    EXPECT_EQ(mixed.Play(0, 100), Err(0x0C)) << "a data track";
    EXPECT_EQ(mixed.Play(245, 10), Err(0x0C)) << "the last data track";
    EXPECT_EQ(mixed.Play(85, 10), kDone | kBusy);
}

// The first stop pauses and keeps the position; a second one drops it, after which there is
// nothing left to resume. A resumed play goes through the same two steps again, which is why the
// sequence stops twice after the resume.
TEST_F(Mscdex, PlayStopStateMachine) {
    Rig rig(cdtest::CdOptions(bin));
    EXPECT_EQ(rig.Play(125, 100), kDone | kBusy);
    EXPECT_EQ(rig.Request(3, {6}), kDone | kBusy) << "every answer shows the play running";
    EXPECT_EQ(rig.Stop(), kDone) << "pauses";
    EXPECT_EQ(rig.Resume(), kDone | kBusy);
    EXPECT_EQ(rig.Stop(), kDone);
    EXPECT_EQ(rig.Stop(), kDone) << "discards";
    EXPECT_EQ(rig.Resume(), Err(0x0C));
    EXPECT_EQ(rig.Stop(), kDone) << "a stop while stopped is fine";
    // Low byte first, 0x32 is frame 50 and 0x03 is second 3, so this is 3 * 75 + 50 - 150 = sector
    // 125, the start of track 2.
    EXPECT_EQ(rig.Play(0x0000'0332, 10, 1), kDone | kBusy) << "Red Book 0:03:50, frame byte first";
    EXPECT_EQ(rig.Play(0, 0), kDone) << "a play of nothing ends the old one";
}

TEST(MscdexAbsent, NothingAnswersAndNothingChanges) {
    platform::cdrom::ExtensionOptions options;
    options.headless = true;
    Rig rig(options);
    // A changing pattern, since a stray write of one constant value could go unseen in memory
    // filled with that same value.
    for (std::size_t i = 0; i < rig.memory.size(); ++i)
        rig.memory[i] = static_cast<std::uint8_t>(i * 7);
    const auto before = rig.memory;
    platform::Registers regs;
    regs.ax = 0x1500;
    const platform::Registers after = rig.Call(regs);
    EXPECT_EQ(after.bx, 0);
    EXPECT_EQ(after.cx, 0);
    regs.ax = 0x1510;
    regs.cx = 3;
    regs.es = cdtest::kSegment;
    regs.bx = kPacket;
    const platform::Registers sent = rig.Call(regs);
    EXPECT_EQ(sent.ax, 0x1510);
    EXPECT_TRUE(rig.memory == before);
    EXPECT_FALSE(rig.extension->HasDisc());
}

}  // namespace
