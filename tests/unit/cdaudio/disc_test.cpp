// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/disc_test.cpp: the flat sector model of a disc image, from lengths and from real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if FIZZ_WITH_SNDFILE
#include <sndfile.h>
#endif

#include "platform/cdrom/disc.h"
#include "support/cd_test_support.h"

namespace {

using namespace platform::cdrom;

// Checks how a parsed cue sheet and its file lengths become one flat run of disc sectors, and how
// audio is read back from it. The DiscLayout tests go through LayOut, which parses a sheet and
// passes invented lengths to LayOutDisc, so they need no files. The DiscImage tests write real
// sheets and images into a temporary directory and load them with LoadDisc. Tracks hold the start
// positions, while segments tell which file, or silence, supplies a range of sectors. What can be
// loaded depends on FIZZ_WITH_SNDFILE, which also selects the tests at the end.
struct Layout {
    bool ok;
    std::string error;
    Disc disc;
};

// Takes one length for each FILE, in sheet order: bytes for a BINARY file, sample frames for a
// sound file. A sheet that does not parse fails the test here, so ok and error tell about the
// layout step alone.
Layout LayOut(const std::string& cue, const std::vector<std::uint64_t>& lengths) {
    Layout result;
    CueSheet sheet;
    EXPECT_TRUE(ParseCueSheet(cue, "d.cue", sheet, result.error)) << result.error;
    result.ok = LayOutDisc(sheet, lengths, "d.cue", result.disc, result.error);
    return result;
}

// Pulls the INDEX 01 positions out in track order, so that a whole disc can be compared with one
// list.
std::vector<std::uint32_t> Starts(const Disc& disc) {
    std::vector<std::uint32_t> starts;
    for (const DiscTrack& t : disc.tracks) starts.push_back(t.start);
    return starts;
}

TEST(DiscLayout, MixedSectorSizesInOneBinaryFile) {
    // In sectors, track 2 has INDEX 00 at 75 + 25 = 100 and INDEX 01 at 102, and track 3 has INDEX
    // 01 at 2 * 75 + 50 = 200. The indexes count sectors whatever their size, so byte positions
    // must be added up from 2048 for the data track and 2352 for the audio.
    const std::string cue =
        "FILE a.bin BINARY\n"
        "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 00 00:01:25\nINDEX 01 00:01:27\n"
        "TRACK 03 AUDIO\nINDEX 01 00:02:50\n";
    // 100 cooked data sectors, 100 audio sectors, then 50 and a bit.
    const Layout l = LayOut(cue, {100 * 2048 + 150 * 2352 + 4});
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(Starts(l.disc), (std::vector<std::uint32_t>{0, 102, 200}));
    EXPECT_EQ(l.disc.leadOut, 251u) << "a part sector at the end counts";
    ASSERT_EQ(l.disc.segments.size(), 3u);
    EXPECT_FALSE(l.disc.segments[0].audio);
    // Offsets are in sample frames of 4 bytes, 16-bit stereo. The segment begins at INDEX 00,
    // sector 100, two sectors before the track's start, and lies 100 * 2048 / 4 = 51200 frames
    // into the file.
    EXPECT_EQ(l.disc.segments[1].frameOffset, 100u * 2048 / 4);
    EXPECT_EQ(l.disc.segments[2].frameOffset, (100u * 2048 + 100 * 2352) / 4);
    EXPECT_EQ(l.disc.tracks[0].control, 0x40);
    EXPECT_EQ(l.disc.tracks[1].control, 0x00);
    EXPECT_FALSE(IsAudioSector(l.disc, 99));
    EXPECT_TRUE(IsAudioSector(l.disc, 100));
    // The run passes the border between tracks 2 and 3 without a break and ends at the lead-out,
    // which is the first sector not to be played.
    EXPECT_EQ(AudioRunEnd(l.disc, 100), 251u);
    EXPECT_FALSE(IsAudioSector(l.disc, 251));
}

TEST(DiscLayout, GapsAreSilenceBetweenFiles) {
    // A sector is 588 sample frames, so a.wav has 100 sectors and b.flac, with one frame more than
    // 50, has 51. Laid end to end: 10 of pregap, 100 of a.wav, 5 of postgap, then b.flac from 115,
    // which puts track 2 at 117 and the lead-out at 115 + 51 = 166.
    const std::string cue =
        "FILE a.wav WAVE\nTRACK 01 AUDIO\nPREGAP 00:00:10\nINDEX 01 00:00:00\nPOSTGAP 00:00:05\n"
        "FILE b.flac FLAC\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n";
    const Layout l = LayOut(cue, {100 * 588, 50 * 588 + 1});
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(Starts(l.disc), (std::vector<std::uint32_t>{10, 117}))
        << "b.flac's first two sectors lead into track 2";
    EXPECT_EQ(l.disc.leadOut, 166u);
    struct Seg {
        std::uint32_t start, sectors;
        int file;
        std::uint64_t frameOffset;
    };
    // File -1 stands for silence that no file supplies; other values are the index of the FILE in
    // the sheet.
    const Seg want[] = {{0, 10, -1, 0}, {10, 100, 0, 0}, {110, 5, -1, 0}, {115, 51, 1, 0}};
    ASSERT_EQ(l.disc.segments.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l.disc.segments[i].start, want[i].start) << i;
        EXPECT_EQ(l.disc.segments[i].sectors, want[i].sectors) << i;
        EXPECT_EQ(l.disc.segments[i].file, want[i].file) << i;
        EXPECT_EQ(l.disc.segments[i].frameOffset, want[i].frameOffset) << i;
    }
}

TEST(DiscLayout, RefusesTracksTheFilesCannotHold) {
    struct Case {
        std::string cue;
        std::vector<std::uint64_t> lengths;
        std::string error;
    };
    // A track must start before the end of its file: with 10 sectors, an index at 10 is refused
    // just as one at 20 is. Two tracks may share an index as far as the parser is concerned, but
    // the layout then finds the first one empty. In the last row 2^40 bytes make some 467 million
    // sectors, against 255 * 60 * 75 = 1147500 in 255 minutes.
    const Case cases[] = {
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 "
         "00:00:20\n",
         {10 * 2352},
         "d.cue:5: track 2 starts past the end of a.bin"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 "
         "00:00:10\n",
         {10 * 2352},
         "d.cue:5: track 2 starts past the end of a.bin"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 "
         "00:00:05\n",
         {10 * 2352},
         "d.cue:3: track 1 is empty"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {0},
         "d.cue:3: track 1 starts past the end of a.bin"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:01\n",
         {588},
         "d.cue:3: track 1 starts past the end of a.wav"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {std::uint64_t{1} << 40},
         "d.cue:2: the disc would be longer than 255 minutes"},
    };
    for (const Case& c : cases) {
        const Layout l = LayOut(c.cue, c.lengths);
        EXPECT_FALSE(l.ok) << c.cue;
        EXPECT_EQ(l.error, c.error) << c.cue;
    }
}

TEST(DiscLayout, RedBookConversions) {
    EXPECT_EQ(ToRedBook(0).minute, 0);
    EXPECT_EQ(ToRedBook(0).second, 2);
    // Sector 0 lies at 0:02:00, so 150 is added before the split: 229907 + 150 = 230057, which is
    // 3067 seconds and 32 frames, or 51:07:32. Going back, addresses below 0:02:00 turn negative,
    // so the result has to be signed.
    EXPECT_EQ(ToRedBook(229907).minute, 51);
    EXPECT_EQ(ToRedBook(229907).second, 7);
    EXPECT_EQ(ToRedBook(229907).frame, 32);
    EXPECT_EQ(FromRedBook(51, 7, 32), 229907);
    EXPECT_EQ(FromRedBook(0, 0, 0), -150);
}

struct GeneratedDisc {
    const char* kind;
    std::vector<std::uint32_t> starts;
    std::uint32_t leadOut;
};

TEST(DiscImage, GeneratedDiscsLoadWithTheirLayout) {
    // The sound file kinds share one layout: lossy or not, a format must not shift a track or the
    // lead-out by even a sector.
    const GeneratedDisc discs[] = {
        {"bin", {0, 125, 265}, 400},      {"wav", {0, 90, 190, 310}, 380},
        {"flac", {0, 90, 190, 310}, 380}, {"ogg", {0, 90, 190, 310}, 380},
        {"mp3", {0, 90, 190, 310}, 380},  {"data", {0, 85, 160, 240}, 280},
    };
    cdtest::TempDir dir;
    for (const GeneratedDisc& g : discs) {
        if (!cdtest::CanPlayKind(g.kind)) continue;  // a build without libsndfile
        const auto disc = LoadDisc(cdtest::MakeTestDisc(dir, g.kind));
        ASSERT_TRUE(disc) << g.kind << ": " << disc.error().message;
        EXPECT_EQ(Starts(*disc), g.starts) << g.kind;
        EXPECT_EQ(disc->leadOut, g.leadOut) << g.kind;
    }
}

TEST(DiscImage, LosslessDiscsReadBackTheirOwnSectorNumbers) {
    cdtest::TempDir dir;
    for (const char* kind : {"bin", "wav", "flac"}) {
        if (!cdtest::CanPlayKind(kind)) continue;  // a build without libsndfile
        auto disc = LoadDisc(cdtest::MakeTestDisc(dir, kind));
        ASSERT_TRUE(disc) << disc.error().message;
        cdtest::Wav all;
        // Ten sectors more than the disc has, filled with 7 so that frames a read failed to write
        // would stand out. The read sizes below run 1, 4, 13, 40, 121, 364, 1093, 1281 and so on,
        // never above 1999, and the last one is clipped to the buffer.
        all.samples.resize(std::size_t{disc->leadOut + 10} * 588 * 2, 7);
        // Odd-sized reads cross sector, track and file boundaries at odd places.
        for (std::size_t f = 0, n = 1; f < all.frames(); f += n, n = n * 3 % 1999 + 1)
            ReadFrames(*disc, f, all.samples.data() + 2 * f, std::min(n, all.frames() - f));
        // The bin disc divides its tracks differently from the discs made of several files, so it
        // needs its own map of expected sectors.
        const auto map = std::string(kind) == "bin" ? cdtest::BinDiscMap() : cdtest::FilesDiscMap();
        cdtest::ExpectSectors(all, 0, 0, static_cast<int>(disc->leadOut), all.frames(), kind, map);
    }
}

TEST(DiscImage, DataTracksEndTheAudioRun) {
    cdtest::TempDir dir;
    auto disc = LoadDisc(cdtest::MakeTestDisc(dir, "data"));
    ASSERT_TRUE(disc) << disc.error().message;
    EXPECT_FALSE(IsAudioSector(*disc, 59));
    EXPECT_TRUE(IsAudioSector(*disc, 60));
    // The run stops where data track 4 begins, at sector 240, and not at the lead-out at 280.
    EXPECT_EQ(AudioRunEnd(*disc, 85), 240u);
    // Asked about a data sector, it returns that same sector: a run of length zero.
    EXPECT_EQ(AudioRunEnd(*disc, 10), 10u);
    EXPECT_EQ(FindTrack(*disc, 4)->control, 0x40);
    cdtest::Wav audio;
    // Sectors 60 to 239, that is 240 - 60 = 180. Audio begins at 60 although track 2 starts at 85.
    audio.samples.resize(180 * 588 * 2);
    ReadFrames(*disc, 60 * 588, audio.samples.data(), audio.frames());
    cdtest::ExpectSectors(audio, 0, 60, 240, 0, "data disc audio");
}

#if FIZZ_WITH_SNDFILE  // the bad images below are WAVE files too
// Writes exactly one sector of a constant sample value, enough for a track at 00:00:00 to be
// valid. False means that the file could not be opened or closed properly.
bool WriteWav(const std::string& path, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<short> samples(static_cast<std::size_t>(588 * channels), 100);
    // Counts in frames, not single samples, so 588 is right for any number of channels; the vector
    // holds 588 * channels samples to match.
    sf_writef_short(f, samples.data(), 588);
    return sf_close(f) == 0;
}

TEST(DiscImage, BadImagesNameTheSheetAndLine) {
    cdtest::TempDir dir;
    ASSERT_TRUE(WriteWav(dir / "48k.wav", 48000, 2));
    ASSERT_TRUE(WriteWav(dir / "quad.wav", 44100, 4));
    ASSERT_TRUE(WriteWav(dir / "Mixed Case.WAV", 44100, 1));
    cdtest::WriteFile(dir / "text.ogg", "this is not audio at all, just some words\n");
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);  // would block an open for ever
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
    const std::string tail = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    struct Case {
        std::string cue;
        std::string error;  // after "CUE:"
    };
    // The slash binds tighter than the plus, so each path is joined first and then set into the
    // message. The text.ogg row stops after the path because the rest of that message is not fixed
    // here.
    const Case cases[] = {
        {"REM\nFILE missing.wav WAVE\n" + tail,
         "2: cannot open " + dir / "missing.wav" + ": No such file or directory"},
        {"FILE missing.bin BINARY\n" + tail,
         "1: cannot open " + dir / "missing.bin" + ": No such file or directory"},
        {"FILE 48k.wav WAVE\n" + tail,
         "1: " + dir / "48k.wav" + ": 48000 Hz, only 44100 Hz can be played"},
        {"FILE quad.wav WAVE\n" + tail,
         "1: " + dir / "quad.wav" + ": 4 channels, only mono or stereo can be played"},
        {"FILE text.ogg OGG\n" + tail, "1: " + dir / "text.ogg" + ": "},
        {"FILE \".\" BINARY\n" + tail, "1: " + dir / "." + ": not a regular file"},
        {"FILE \".\" WAVE\n" + tail, "1: " + dir / "." + ": not a regular file"},
        {"FILE pipe.wav WAVE\n" + tail, "1: " + dir / "pipe.wav" + ": not a regular file"},
        {"FILE pipe.bin BINARY\n" + tail, "1: " + dir / "pipe.bin" + ": not a regular file"},
        {"FILE x.bin BINARY\nTRACK 01 JUNK\n", "2: unsupported track mode JUNK"},
    };
    for (const Case& c : cases) {
        const std::string cue = dir / "bad.cue";
        cdtest::WriteFile(cue, c.cue);
        const auto refused = LoadDisc(cue);
        ASSERT_FALSE(refused) << c.cue;
        const std::string& error = refused.error().message;
        // Compares only the leading part, as long as the expected text, so that a row may leave
        // the end of the message open.
        EXPECT_EQ(error.substr(0, cue.size() + 1 + c.error.size()), cue + ":" + c.error) << c.cue;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    const auto missing = LoadDisc(dir / "nothing.cue");
    ASSERT_FALSE(missing);
    // With no sheet to read there is no line to name, so the message points to the option instead.
    EXPECT_EQ(missing.error().message,
              "--cdrom=" + dir / "nothing.cue" + ": No such file or directory");

    // Sheets written elsewhere: backslashes and another letter case still find the file.
    cdtest::WriteFile(dir / "ok.cue", "FILE \".\\mixed case.wav\" WAVE\n" + tail);
    // Finds "Mixed Case.WAV", which is also the mono file: one channel is accepted where four were
    // refused.
    const auto found = LoadDisc(dir / "ok.cue");
    EXPECT_TRUE(found) << found.error().message;
}
#else
// The type on the FILE line alone decides the refusal. The file exists but holds no sound data, so
// an attempt to open it as audio would lead to a different message.
TEST(DiscImage, WithoutLibsndfileCompressedTracksAreRefusedByLine) {
    cdtest::TempDir dir;
    cdtest::WriteFile(dir / "a.flac", "not read at all");
    const std::string cue = dir / "disc.cue";
    cdtest::WriteFile(cue, "REM\nFILE a.flac FLAC\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    const auto refused = LoadDisc(cue);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              cue +
                  ":2: this edition reads BINARY tracks only; compressed tracks need the "
                  "desktop edition");
}
#endif

}  // namespace
