// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/survey_test.cpp: the program's requests against the emulated drive, seen in the log and the audio.
#include <gtest/gtest.h>
#if FIZZ_WITH_SNDFILE
#include <sndfile.h>
#endif

#include "cdaudio/cd.h"
#include "support/build_features.h"
#include "support/cd_test_support.h"

namespace {

using cdaudio::CdState;

// Drives the CD routines against an emulated extension and compares what they send, byte for byte,
// with expected log text. Hex, Header, Buffer and Line build that text, while ProgramRun joins a
// disc, an extension and a machine and replays the start-up, P key and exit sequences. A test sets
// the clock and the next random value, runs the sequences, then reads the log and, where sound
// matters, the WAV file. Finish has to come before that reading, since it ends the run at a given
// time.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The 26-byte header the program sends, IoctlBuffer at 2000:0100.
std::string Header(std::uint8_t command, std::uint8_t count) {
    std::vector<std::uint8_t> h(26, 0);
    h[2] = command;
    // Bytes 14 to 17 hold a far pointer, offset first and both halves little-endian, so 0100 puts
    // 01 in byte 15 and 2000 puts 20 in byte 17.
    h[15] = 0x01;
    h[17] = 0x20;
    h[18] = count;
    return Hex(h);
}

// Takes the list by value so that it can pad it with zeros to 33 bytes: {0x0B, 0x04} becomes 0B04
// and 62 zeros. A test therefore names just the leading bytes; a longer list would be cut.
std::string Buffer(std::vector<std::uint8_t> bytes) {
    bytes.resize(33, 0);
    return Hex(bytes);
}

// CX is passed as text because it is 0003 when the extension reports its drive and 0000 when
// nothing answers. Play requests have BX=0100 and no BUF, so the tests spell those out instead.
std::string Line(const char* cx, std::uint8_t command, std::uint8_t count,
                 const std::vector<std::uint8_t>& buffer) {
    return std::string("AX=1510 BX=0140 CX=") + cx + " ES=2000 REQ=" + Header(command, count) +
           " BUF=" + Buffer(buffer);
}

// Members are destroyed in reverse order: the machine goes before the extension attached to it,
// and the extension before the directory that holds its log and audio. Keep that order when adding
// fields.
struct ProgramRun {
    cdtest::TempDir dir;
    platform::cdrom::ExtensionOptions options;
    std::unique_ptr<platform::cdrom::Extension> extension;
    cdtest::CdMachine machine;
    CdState cd;

    ProgramRun(const std::string& kind, bool doorOpen = false) {
        // Replaces the whole options object, so it must precede the settings below or it would
        // wipe them out.
        if (!kind.empty()) options = cdtest::CdOptions(cdtest::MakeTestDisc(dir, kind));
        options.headless = true;
        options.cdromDoorOpen = doorOpen;
        options.cdLog = dir / "cd.log";
        options.audioOut = dir / "out.wav";
        extension = cdtest::CreateExtension(options);
        machine.Attach(*extension);
    }

    // What start-up, the P key and ShutDown send.
    void StartUp() {
        cdaudio::CdInit(machine, cd);
        // DoorOpen is filled in by CdInit, hence the order. The play is attempted even after a
        // tray close; PlayRandomTrack decides whether anything is sent.
        if (cd.DoorOpen == 1) cdaudio::CdCloseTray(machine, cd);
        cdaudio::PlayRandomTrack(machine, cd);
    }
    void PressP() {
        // The condition covers the two stops alone. The play is tried either way, on what start-up
        // learned, since the disc is not surveyed again here.
        if (cd.RedBookAddressing == 1) {
            cdaudio::CdStop(machine, cd);
            cdaudio::CdStop(machine, cd);
        }
        cdaudio::PlayRandomTrack(machine, cd);
    }
    void ShutDown() {
        cdaudio::CdStop(machine, cd);
        cdaudio::CdStop(machine, cd);
        // The audio runs up to the time given here, so a test that wants sound or silence must
        // advance nowUs before calling ShutDown.
        extension->Finish(machine.nowUs);
    }
    std::vector<std::string> Log() const { return cdtest::ReadLines(options.cdLog); }
};

TEST(CdSurveyLog, ADiscIsSurveyedPlayedAndStoppedAsLogged) {
    ProgramRun run("bin");
    run.machine.randomValue = 1;  // Random(3) = 1: track 2
    run.StartUp();
    run.ShutDown();
    EXPECT_EQ(run.cd.CdDrive, 3);
    EXPECT_EQ(run.cd.HighestTrack, 3);
    EXPECT_EQ(run.cd.LeadOut.minute, 0);
    EXPECT_EQ(run.cd.LeadOut.second, 7);
    EXPECT_EQ(run.cd.LeadOut.frame, 25);
    EXPECT_EQ(run.cd.TrackTable[2].start.second, 3);
    EXPECT_EQ(run.cd.TrackTable[2].start.frame, 50);
    EXPECT_EQ(run.cd.TrackTable[4].start.second, 0) << "no track 4: its row stays zero";
    EXPECT_EQ(run.cd.DoorOpen, 0);
    EXPECT_EQ(run.cd.RedBookAddressing, 1);
    EXPECT_EQ(run.cd.DiscPresent, 1);

    const auto log = run.Log();
    // One drive query, 258 survey requests, one play and two stops. The survey is three general
    // requests and then one for each track number from 1 to 255, so track t is at log[3 + t].
    ASSERT_EQ(log.size(), 1u + 258 + 1 + 2);
    EXPECT_EQ(log[0], "AX=1500 BX=0000 CX=0000 ES=0000 -> BX=0001 CX=0003");
    // The reply gives first track 1, last track 3 and the lead-out as frame, second, minute: 19 07
    // 00 is 00:07:25, the LeadOut checked above.
    EXPECT_EQ(log[1], Line("0003", 3, 16, {0x0A, 0x01, 0x03, 0x19, 0x07, 0x00, 0x00}));
    EXPECT_EQ(log[2], Line("0003", 12, 16, {0x01, 0x00}));
    EXPECT_EQ(log[3], Line("0003", 3, 16, {0x06, 0x12, 0x02, 0x00, 0x00}));
    EXPECT_EQ(log[4], Line("0003", 3, 16, {0x0B, 0x01, 0x00, 0x02, 0x00}));
    EXPECT_EQ(log[5], Line("0003", 3, 16, {0x0B, 0x02, 0x32, 0x03, 0x00}));
    EXPECT_EQ(log[7], Line("0003", 3, 16, {0x0B, 0x04}))
        << "refused: the buffer as the program left it";
    EXPECT_EQ(log[258], Line("0003", 3, 16, {0x0B, 0xFF}));
    // Track 2 starts at 00:03:50, which is 3 * 75 + 50 - 150 = sector 125 (7D). The lead-out is 7
    // * 75 + 25 - 150 = 400, leaving 275 sectors (0113), low byte first.
    EXPECT_EQ(log[259], "AX=1510 BX=0100 CX=0003 ES=2000 REQ=200084" + std::string(22, '0') +
                            "7D000000" + "13010000")
        << "PLAY from sector 125 for 275 sectors, without BUF";
    EXPECT_EQ(log[260], Line("0003", 133, 8, {}));
    EXPECT_EQ(log[261], log[260]);

    const cdtest::Wav wav = cdtest::ReadWav(run.options.audioOut);
    EXPECT_EQ(wav.frames(), 0u) << "everything happened at time 0";
}

TEST(CdSurveyLog, WithoutAnExtensionTheCallsAreStillLogged) {
    ProgramRun run("");
    run.StartUp();
    run.machine.nowUs = 2'000'000;
    run.ShutDown();
    // Unanswered requests leave the status bytes zero, which reads as a disc being present. A
    // track is still drawn, from a range of 0, but with no times read the start equals the end, a
    // case for which CdPlay sends nothing.
    EXPECT_EQ(run.cd.DiscPresent, 1);
    EXPECT_EQ(run.cd.HighestTrack, 0);
    EXPECT_EQ(run.machine.randomRanges, std::vector<std::uint32_t>{0});
    const auto log = run.Log();
    ASSERT_EQ(log.size(), 1u + 258 + 2) << "no play is sent";
    EXPECT_EQ(log[0], "AX=1500 BX=0000 CX=0000 ES=0000");
    EXPECT_EQ(log[1], Line("0000", 3, 16, {0x0A}));
    EXPECT_EQ(log[3], Line("0000", 3, 16, {0x06}));
    EXPECT_EQ(log[260], Line("0000", 133, 8, {}));
    const cdtest::Wav wav = cdtest::ReadWav(run.options.audioOut);
    EXPECT_EQ(wav.frames(), cdtest::FrameAt(2'000'000));
    cdtest::ExpectSectors(wav, 0, 0, 0, wav.frames(), "silence");
}

TEST(CdSurveyLog, TrayOpenAtStartUpIsClosedAndNothingPlays) {
    ProgramRun run("bin", true);
    run.StartUp();
    // Still 1 after the tray close, because the survey's results are not refreshed.
    EXPECT_EQ(run.cd.DoorOpen, 1);
    EXPECT_EQ(run.cd.DiscPresent, 0);
    EXPECT_EQ(run.cd.HighestTrack, 0);
    run.machine.nowUs = 1'000'000;
    run.PressP();
    run.machine.nowUs = 2'000'000;
    run.ShutDown();
    // Not even a draw happens here, unlike the run without an extension, which draws from a range
    // of 0.
    EXPECT_TRUE(run.machine.randomRanges.empty());
    const auto log = run.Log();
    ASSERT_EQ(log.size(), 1u + 258 + 1 + 2 + 2)
        << "the survey, the tray close, P's two stops, the exit's two";
    EXPECT_EQ(log[1], Line("0003", 3, 16, {0x0A})) << "not ready while the tray is open";
    // Against 12 02 with the tray closed, bit 0 of the first byte and bit 3 of the second are now
    // set, matching DoorOpen 1 and DiscPresent 0.
    EXPECT_EQ(log[3], Line("0003", 3, 16, {0x06, 0x13, 0x0A, 0x00, 0x00}));
    EXPECT_EQ(log[259], Line("0003", 12, 16, {0x05}));
    const cdtest::Wav wav = cdtest::ReadWav(run.options.audioOut);
    cdtest::ExpectSectors(wav, 0, 0, 0, wav.frames(), "silence");
}

TEST(CdSurveyLog, PStopsTwiceAndStartsAnotherTrack) {
    FIZZ_SKIP_WITHOUT_SNDFILE();
    ProgramRun run("wav");
    run.machine.nowUs = 500'000;
    run.machine.randomValue = 1;  // track 2, sector 90
    run.StartUp();
    run.machine.nowUs = 2'000'000;
    run.machine.randomValue = 2;  // track 3, sector 190
    run.PressP();
    run.machine.nowUs = 3'000'000;
    run.ShutDown();
    const auto log = run.Log();
    // After the survey come the start-up play at 259, P's stops at 260 and 261, its play at 262
    // and the exit's two stops.
    ASSERT_EQ(log.size(), 1u + 258 + 1 + 3 + 2);
    EXPECT_EQ(log[260], Line("0003", 133, 8, {}));
    EXPECT_EQ(log[261], Line("0003", 133, 8, {}));
    EXPECT_EQ(log[262].substr(0, 36), "AX=1510 BX=0100 CX=0003 ES=2000 REQ=");
    const cdtest::Wav wav = cdtest::ReadWav(run.options.audioOut);
    const auto map = cdtest::FilesDiscMap();
    cdtest::ExpectSectors(wav, 0, 0, 0, cdtest::FrameAt(500'000), "before the first play");
    // 1.5 s of track 2 onwards: 112.5 sectors, across the gap into track 3.
    cdtest::ExpectSectors(wav, cdtest::FrameAt(500'000), 90, 202, 0, "start-up play", map);
    // One second until ShutDown is 75 sectors, so the range runs from 190 to 265.
    cdtest::ExpectSectors(wav, cdtest::FrameAt(2'000'000), 190, 265, wav.frames(), "after P", map);
}

// The log shows the packets as sent: CdPlay's cases with nothing installed to answer them.
TEST(CdSurveyLog, PlayPacketsInTheLog) {
    struct Case {
        cdaudio::RedBookAddress start, end;
        std::string tail;  // start and count, or "" when nothing is sent
    };
    auto msf = [](std::uint8_t m, std::uint8_t s, std::uint8_t f) {
        cdaudio::RedBookAddress a;
        a.minute = m;
        a.second = s;
        a.frame = f;
        return a;
    };
    // 00:02:00 is sector 0, and the end address is exclusive: up to 00:03:00 is 75 sectors, 4B. An
    // end equal to or before the start sends nothing.
    const Case cases[] = {
        {msf(0, 2, 0), msf(0, 3, 0), "000000004B000000"},
        {msf(0, 2, 0), msf(0, 2, 1), "0000000001000000"},
        {msf(0, 3, 0), msf(0, 3, 0), ""},
        {msf(0, 3, 0), msf(0, 2, 0), ""},
        {msf(0, 0, 0), msf(0, 0, 0), ""},
    };
    for (const Case& c : cases) {
        ProgramRun run("");
        // Called without CdInit, so the log has no drive query and CX stays 0000.
        cdaudio::CdPlay(run.machine, run.cd, c.start, c.end);
        run.extension->Finish(0);
        const auto log = run.Log();
        if (c.tail.empty()) {
            // The streamed message is evaluated on failure alone, so front() is not called on an
            // empty log.
            EXPECT_TRUE(log.empty()) << log.front();
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0],
                  "AX=1510 BX=0100 CX=0000 ES=2000 REQ=200084" + std::string(22, '0') + c.tail);
    }
}

#if FIZZ_WITH_SNDFILE  // its tracks are one WAVE file
// Twelve tracks and a lead-out at 51:07:32 (a long POSTGAP holds it up): the survey reads
// bytes 32, 7, 51 and the play from any track ends at sector 229,907.
TEST(CdSurveyLog, TwelveTracksAndALateLeadOut) {
    cdtest::TempDir dir;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "twelve.wav").c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    // A CD sector is 588 stereo frames (44100 / 75), so this is twelve sectors, one per track. The
    // vector counts samples, while sf_writef_short counts frames.
    std::vector<short> samples(12 * 588 * 2, 1000);
    sf_writef_short(f, samples.data(), 12 * 588);
    sf_close(f);
    std::string cue = "FILE twelve.wav WAVE\n";
    for (int t = 1; t <= 12; ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "TRACK %02d AUDIO\nINDEX 01 00:00:%02d\n", t, t - 1);
        cue += line;
    }
    // 51:05:20 is 229,895 sectors; with the file's 12 that makes 229,907, and the 150-sector
    // offset turns it into 51:07:32.
    cue += "POSTGAP 51:05:20\n";
    cdtest::WriteFile(dir / "twelve.cue", cue);
    // The first and last tracks. Both passes use the same log name and expect 260 lines, so a new
    // extension has to start the log afresh.
    for (std::uint32_t draw : {0u, 11u}) {
        auto options = cdtest::CdOptions(dir / "twelve.cue");
        options.cdLog = dir / "twelve.log";
        auto extension = cdtest::CreateExtension(options);
        cdtest::CdMachine machine;
        machine.Attach(*extension);
        CdState cd;
        cdaudio::CdInit(machine, cd);
        machine.randomValue = draw;
        cdaudio::PlayRandomTrack(machine, cd);
        extension->Finish(0);
        EXPECT_EQ(cd.HighestTrack, 12);
        EXPECT_EQ(machine.randomRanges, std::vector<std::uint32_t>{12});
        const auto log = cdtest::ReadLines(options.cdLog);
        ASSERT_EQ(log.size(), 260u);
        EXPECT_EQ(log[1], Line("0003", 3, 16, {0x0A, 0x01, 0x0C, 0x20, 0x07, 0x33}));
        const std::uint32_t start = draw;  // track t starts at sector t - 1
        const std::uint32_t count = 229907 - start;
        char tail[17];
        // The count needs three bytes: for draw 0, 229907 is 038213 and prints as 13820300. The
        // start is at most 11, so its upper bytes are fixed at zero.
        std::snprintf(tail, sizeof tail, "%02X%02X%02X%02X%02X%02X%02X%02X", start & 0xFF,
                      start >> 8 & 0xFF, 0u, 0u, count & 0xFF, count >> 8 & 0xFF,
                      count >> 16 & 0xFF, 0u);
        EXPECT_EQ(log[259],
                  "AX=1510 BX=0100 CX=0003 ES=2000 REQ=200084" + std::string(22, '0') + tail)
            << "track " << draw + 1;
    }
}
#endif

}  // namespace
