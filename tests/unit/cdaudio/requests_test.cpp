// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/requests_test.cpp: the driver requests byte for byte, against a driver that only records.
#include <gtest/gtest.h>

#include "cdaudio/cd.h"
#include "support/cd_test_support.h"

namespace {

using cdaudio::CdState;
using cdaudio::RedBookAddress;
using cdtest::CdMachine;
using Bytes = std::vector<std::uint8_t>;

// Runs the game-side CD functions against a fake machine and checks what they send and what they
// keep. RecordingDriver hooks INT 2Fh, copies the registers, packet and IoctlBuffer of a driver
// request, and may then write an answer into the same memory. The code under test reads that
// answer into CdState, where the tests look for it. Later tests follow the whole path: the survey
// done by CdInit, then PlayRandomTrack, which turns the surveyed track table and lead-out into a
// play request.
RedBookAddress Msf(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) {
    RedBookAddress a;
    a.minute = minute;
    a.second = second;
    a.frame = frame;
    return a;
}

// What the driver saw: registers, the packet at ES:BX and IoctlBuffer, at the moment of the call.
struct Sent {
    platform::Registers regs;
    // Copies, not pointers: successive requests reuse the same memory, and an answer may overwrite
    // it straight after the recording.
    Bytes packet;
    Bytes buffer;
};

struct RecordingDriver {
    CdMachine machine;
    CdState cd;
    std::vector<Sent> sent;
    // May stay empty, in which case the memory is left just as the code under test built it.
    std::function<void(std::uint8_t* packet, std::uint8_t* buffer)> answer;

    // The hook captures this, so a RecordingDriver must stay where it was built; a copy would go
    // on recording into the first object.
    RecordingDriver() {
        // Nonzero filling, so that a field the code forgets to clear shows up in the byte
        // comparison.
        std::fill(machine.memory.begin(), machine.memory.end(), std::uint8_t{0xEE});
        cd.CdDrive = 3;
        machine.int2f = [this](platform::Registers& regs) {
            // Other calls, such as the drive letter query 0x1500, are not recorded in sent, though
            // the machine still lists them in calls. The two counts therefore differ by one after
            // CdInit.
            if (regs.ax != 0x1510) return;
            // Finds the packet through BX alone, taking ES for granted; the tests compare ES with
            // the segment themselves.
            std::uint8_t* packet = machine.memory.data() + regs.bx;
            std::uint8_t* buffer = machine.memory.data() + cd.IoctlBufferOffset;
            // Has to come before the answer, which would otherwise be recorded as if it had been
            // sent.
            sent.push_back({regs, Bytes(packet, packet + 26), Bytes(buffer, buffer + 33)});
            if (answer) answer(packet, buffer);
        };
    }
};

// Fills up with zeros, so a test can give just the meaningful first bytes and still compare the
// whole buffer.
Bytes Padded(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

Bytes Le32(std::int32_t v) {
    // Shifting the unsigned form gives well-defined bytes for negative values as well: -150 is
    // 0xFFFFFF6A and becomes 6A FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

TEST(CdRequests, IoctlAndStopPacketsAreExact) {
    struct Case {
        const char* name;
        std::function<void(platform::Machine&, CdState&)> run;
        // Command 3 reads from the driver and 12 writes to it; for both, the first byte of the
        // block picks the function. A stop is command 133 and carries no block.
        std::uint8_t command;
        Bytes block;
        std::uint16_t count;
    };
    const Case cases[] = {
        {"CdCloseTray", cdaudio::CdCloseTray, 12, {5}, 16},
        {"CdUnlockDoor", cdaudio::CdUnlockDoor, 12, {1, 0}, 16},
        {"CdReadDiskInfo", cdaudio::CdReadDiskInfo, 3, {10}, 16},
        {"CdReadTrackInfo",
         [](platform::Machine& m, CdState& cd) { cdaudio::CdReadTrackInfo(m, cd, 7); },
         3,
         {11, 7},
         16},
        {"CdReadStatus", cdaudio::CdReadStatus, 3, {6}, 16},
        {"CdStop", cdaudio::CdStop, 133, {}, 8},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so a block left by one request cannot make the next one look
        // right.
        RecordingDriver driver;
        c.run(driver.machine, driver.cd);
        ASSERT_EQ(driver.sent.size(), 1u) << c.name;
        const Sent& s = driver.sent[0];
        EXPECT_EQ(s.regs.ax, 0x1510) << c.name;
        EXPECT_EQ(s.regs.cx, 3) << c.name;
        EXPECT_EQ(s.regs.es, cdtest::kSegment) << c.name;
        EXPECT_EQ(s.regs.bx, driver.cd.RequestHeaderOffset) << c.name;
        const std::uint16_t buf = driver.cd.IoctlBufferOffset;
        const cdtest::RequestHeader header{.command = c.command,
                                           .address = cdtest::FarAddress(cdtest::kSegment, buf),
                                           .count = c.count};
        // Compares all 26 bytes, so fields that should be zero are checked along with the command,
        // address and count.
        EXPECT_EQ(s.packet, header.Bytes()) << c.name;
        EXPECT_EQ(s.buffer, Padded(c.block, 33)) << c.name << ": IoctlBuffer is cleared first";
        EXPECT_EQ(driver.cd.TransferCount, c.count) << c.name;
    }
}

TEST(CdRequests, PlaySendsHsgStartAndCountOnlyWhenPositive) {
    struct Case {
        RedBookAddress start, end;
        bool sent;
        std::int32_t first, count;
    };
    // The count is end minus start in sectors. For 3:10:05 the start is 190 * 75 + 5 - 150 =
    // 14105, and 229907 - 14105 = 215802. A start of 0:00:00 becomes -150 and is sent as it is;
    // only a count of zero or less, like the -1 from 0:05:00 to 0:04:74, holds the request back.
    const Case cases[] = {
        {Msf(0, 2, 0), Msf(0, 3, 0), true, 0, 75},
        {Msf(0, 2, 0), Msf(0, 2, 1), true, 0, 1},
        {Msf(0, 0, 0), Msf(0, 3, 0), true, -150, 225},
        {Msf(0, 2, 0), Msf(255, 59, 74), true, 0, 1151849},  // the minute term wants 16 bits
        {Msf(3, 10, 5), Msf(51, 7, 32), true, 14105, 215802},
        {Msf(0, 5, 0), Msf(0, 5, 0), false, 0, 0},
        {Msf(0, 5, 0), Msf(0, 4, 74), false, 0, 0},
        {Msf(0, 0, 0), Msf(0, 0, 0), false, 0, 0},  // the state without a driver
    };
    for (const Case& c : cases) {
        RecordingDriver driver;
        cdaudio::CdPlay(driver.machine, driver.cd, c.start, c.end);
        const std::string what =
            std::to_string(c.start.minute) + ":" + std::to_string(c.start.second) + ":" +
            std::to_string(c.start.frame) + " to " + std::to_string(c.end.minute) + ":" +
            std::to_string(c.end.second) + ":" + std::to_string(c.end.frame);
        if (!c.sent) {
            EXPECT_TRUE(driver.sent.empty()) << what;
            // Looks at calls as well as sent, so that an interrupt with some other function number
            // would not slip through.
            EXPECT_TRUE(driver.machine.calls.empty()) << what;
            continue;
        }
        ASSERT_EQ(driver.sent.size(), 1u) << what;
        const Sent& s = driver.sent[0];
        EXPECT_EQ(s.regs.ax, 0x1510);
        EXPECT_EQ(s.regs.cx, 3);
        EXPECT_EQ(s.regs.es, cdtest::kSegment);
        // The play packet is built in IoctlBuffer, so here BX holds that offset and the bytes to
        // compare are in s.buffer.
        EXPECT_EQ(s.regs.bx, driver.cd.IoctlBufferOffset)
            << "the packet itself is sent, not the header";
        const cdtest::RequestHeader play{.length = 32,
                                         .command = 132,
                                         .address = static_cast<std::uint32_t>(c.first),
                                         .count = static_cast<std::uint32_t>(c.count)};
        EXPECT_EQ(s.buffer, play.Bytes(33)) << what;
    }
}

TEST(CdRequests, RedBookToHsg) {
    EXPECT_EQ(cdaudio::RedBookToHsg(Msf(0, 2, 0)), 0);
    EXPECT_EQ(cdaudio::RedBookToHsg(Msf(0, 0, 0)), -150);
    EXPECT_EQ(cdaudio::RedBookToHsg(Msf(51, 7, 32)), 229907);
    // The largest address: 255 * 60 + 59 = 15359 seconds, times 75, plus 74, minus 150. The
    // minutes alone make 15300 seconds, far beyond a byte.
    EXPECT_EQ(cdaudio::RedBookToHsg(Msf(255, 59, 74)), 1151849);
}

TEST(CdRequests, DiskInfoAnswerIsCopiedWhateverTheStatusSays) {
    RecordingDriver driver;
    // Answers as a driver would, with the first and last track in bytes 1 and 2 and then the
    // lead-out as frame, second, minute.
    driver.answer = [](std::uint8_t* packet, std::uint8_t* buffer) {
        packet[3] = 0x0C;  // an error status: nobody reads it
        packet[4] = 0x81;
        buffer[1] = 1;
        buffer[2] = 12;
        buffer[3] = 32;
        buffer[4] = 7;
        buffer[5] = 51;
    };
    cdaudio::CdReadDiskInfo(driver.machine, driver.cd);
    EXPECT_EQ(driver.cd.HighestTrack, 12);
    EXPECT_EQ(driver.cd.LeadOut.frame, 32);
    EXPECT_EQ(driver.cd.LeadOut.minute, 51);
    EXPECT_EQ(driver.cd.LeadOut.second, 7);

    driver.answer = nullptr;
    // Drops the disk info request, so that sent[0] below is the play.
    driver.sent.clear();
    cdaudio::CdPlay(driver.machine, driver.cd, Msf(0, 2, 0), driver.cd.LeadOut);
    ASSERT_EQ(driver.sent.size(), 1u);
    // Bytes 18 to 21 of the packet hold the count. Playing from sector 0 makes it equal to the
    // lead-out's sector number, which shows that the copied address is usable as it stands.
    EXPECT_EQ(Bytes(driver.sent[0].buffer.begin() + 18, driver.sent[0].buffer.begin() + 22),
              Le32(229907));
}

TEST(CdRequests, TrackInfoFillsItsRow) {
    RecordingDriver driver;
    driver.answer = [](std::uint8_t*, std::uint8_t* buffer) {
        buffer[2] = 74;  // frame, second, minute
        buffer[3] = 59;
        buffer[4] = 42;
    };
    // Track 255 is the last row a byte can name. The table is indexed by the track number itself,
    // without subtracting one, and the neighbouring row must stay untouched.
    cdaudio::CdReadTrackInfo(driver.machine, driver.cd, 255);
    EXPECT_EQ(driver.cd.TrackTable[255].start.frame, 74);
    EXPECT_EQ(driver.cd.TrackTable[255].start.second, 59);
    EXPECT_EQ(driver.cd.TrackTable[255].start.minute, 42);
    EXPECT_EQ(driver.cd.TrackTable[254].start.minute, 0);
}

TEST(CdRequests, StatusFlagsComeFromBitsZeroNineAndEleven) {
    struct Case {
        std::uint32_t status;
        std::uint8_t doorOpen, redBook, discPresent;
    };
    // The disc flag is bit 11 turned round: set means no disc. The last row clears just bits 0, 9
    // and 11, the 0xA01 missing from all ones, so a flag read from a wrong bit would come out
    // different.
    const Case cases[] = {
        {0x00000801, 1, 0, 0},  // door open, no disc
        {0x00000200, 0, 1, 1}, {0x00000000, 0, 0, 1},
        {0x00000A13, 1, 1, 0}, {0xFFFFF5FE, 0, 0, 1},  // every other bit set
    };
    for (const Case& c : cases) {
        RecordingDriver driver;
        driver.answer = [&](std::uint8_t*, std::uint8_t* buffer) {
            // The status is a 32-bit value behind the code byte, low byte first.
            const Bytes status = Le32(static_cast<std::int32_t>(c.status));
            std::copy(status.begin(), status.end(), buffer + 1);
        };
        cdaudio::CdReadStatus(driver.machine, driver.cd);
        EXPECT_EQ(driver.cd.DoorOpen, c.doorOpen) << std::hex << c.status;
        EXPECT_EQ(driver.cd.RedBookAddressing, c.redBook) << std::hex << c.status;
        EXPECT_EQ(driver.cd.DiscPresent, c.discPresent) << std::hex << c.status;
    }
}

TEST(CdRequests, DriveLettersAskWithBxZeroAndKeepCx) {
    CdMachine machine;
    CdState cd;
    machine.int2f = [](platform::Registers& regs) {
        regs.bx = 1;
        regs.cx = 3;
    };
    cdaudio::CdGetDriveLetters(machine, cd);
    ASSERT_EQ(machine.calls.size(), 1u);
    EXPECT_EQ(machine.calls[0].ax, 0x1500);
    // Reads 0 although the handler puts 1 into BX, because calls keeps the registers as they were
    // on entry.
    EXPECT_EQ(machine.calls[0].bx, 0);
    EXPECT_EQ(cd.CdDrive, 3);
}

TEST(CdSurvey, SendsTheFiveStepsAndAll255Tracks) {
    RecordingDriver driver;
    cdaudio::CdInit(driver.machine, driver.cd);
    // One drive letter query, then disk info, door unlock and status, then 255 track requests: 1 +
    // 3 + 255 = 259. The survey asks for every possible track and does not stop at the highest one
    // on the disc.
    ASSERT_EQ(driver.machine.calls.size(), 259u);
    EXPECT_EQ(driver.machine.calls[0].ax, 0x1500);
    ASSERT_EQ(driver.sent.size(), 258u);
    auto expect = [&](std::size_t i, std::uint8_t command, Bytes block) {
        EXPECT_EQ(driver.sent[i].packet[2], command) << "request " << i;
        EXPECT_EQ(driver.sent[i].buffer, Padded(block, 33)) << "request " << i;
    };
    expect(0, 3, {10});
    expect(1, 12, {1, 0});
    expect(2, 3, {6});
    // The counter is wider than a byte on purpose, since a byte could never exceed 255 and the
    // loop would not end. Track t is request 2 + t, so the last is number 257.
    for (unsigned t = 1; t <= 255; ++t) expect(2 + t, 3, {11, static_cast<std::uint8_t>(t)});
}

TEST(CdSurvey, WithoutAnExtensionEverythingIsZeroAndNothingPlays) {
    CdMachine machine;  // nothing answers INT 2Fh
    CdState cd;
    cdaudio::CdInit(machine, cd);
    EXPECT_EQ(machine.calls.size(), 259u);
    EXPECT_EQ(cd.HighestTrack, 0);
    EXPECT_EQ(cd.DoorOpen, 0);
    EXPECT_EQ(cd.RedBookAddressing, 0);
    // With no answer the cleared buffer is read back as a status of zero, and a clear bit 11
    // counts as a disc being present.
    EXPECT_EQ(cd.DiscPresent, 1);
    EXPECT_EQ(cd.LeadOut.frame | cd.LeadOut.minute | cd.LeadOut.second, 0);
    for (unsigned t = 1; t <= 255; ++t) {
        const RedBookAddress& s = cd.TrackTable[t].start;
        ASSERT_EQ(s.frame | s.minute | s.second, 0) << t;
    }
    const std::uint8_t* buffer = machine.memory.data() + cd.IoctlBufferOffset;
    // The buffer is cleared before a request is built, not after it is answered, so the last track
    // query is still there.
    EXPECT_EQ(Bytes(buffer, buffer + 33), Padded({11, 255}, 33))
        << "left as the last request built it";

    machine.calls.clear();
    cdaudio::PlayRandomTrack(machine, cd);
    // The disc flag is 1, so a track is drawn even from a range of 0. Nothing is sent because
    // start and lead-out are equal and the count is 0.
    EXPECT_EQ(machine.randomRanges, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(machine.calls.empty()) << "track 1 from 0:00:00 to 0:00:00 is not sent";
}

TEST(CdPlayback, RandomTrackPlaysFromItsStartToTheLeadOut) {
    // The first, a middle and the last value of the range 0 to 11; the draw plus one is the track,
    // so they pick tracks 1, 5 and 12.
    for (std::uint32_t draw : {0u, 4u, 11u}) {
        RecordingDriver driver;
        driver.cd.DiscPresent = 1;
        driver.cd.HighestTrack = 12;
        driver.cd.LeadOut = Msf(51, 7, 32);
        // Track t starts at minute 4 * t, so a wrong row would show at once. Even track 12, at
        // 48:00:00, lies before the lead-out.
        for (unsigned t = 1; t <= 12; ++t)
            driver.cd.TrackTable[t].start = Msf(static_cast<std::uint8_t>(4 * t), 0, 0);
        driver.machine.randomValue = draw;
        cdaudio::PlayRandomTrack(driver.machine, driver.cd);
        EXPECT_EQ(driver.machine.randomRanges, std::vector<std::uint32_t>{12});
        ASSERT_EQ(driver.sent.size(), 1u);
        // For draw 0 this is 240 * 75 - 150 = 17850, and the count is 229907 - 17850 = 212057: the
        // play runs through the later tracks to the lead-out.
        const std::int32_t first = (4 * static_cast<std::int32_t>(draw + 1) * 60) * 75 - 150;
        const Bytes& p = driver.sent[0].buffer;
        EXPECT_EQ(Bytes(p.begin() + 14, p.begin() + 18), Le32(first)) << "track " << draw + 1;
        EXPECT_EQ(Bytes(p.begin() + 18, p.begin() + 22), Le32(229907 - first))
            << "track " << draw + 1;
    }
}

TEST(CdPlayback, NoDiscNoDraw) {
    RecordingDriver driver;
    driver.cd.DiscPresent = 0;
    // The track count and lead-out are filled in, so that the disc flag alone can be what holds
    // the play back.
    driver.cd.HighestTrack = 12;
    driver.cd.LeadOut = Msf(51, 7, 32);
    cdaudio::PlayRandomTrack(driver.machine, driver.cd);
    // The flag is tested before the draw, so the random numbers are not advanced when there is no
    // disc.
    EXPECT_TRUE(driver.machine.randomRanges.empty());
    EXPECT_TRUE(driver.sent.empty());
}

}  // namespace
