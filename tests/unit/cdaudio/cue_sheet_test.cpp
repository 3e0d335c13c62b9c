// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/cue_sheet_test.cpp: what the cue sheet parser takes from a sheet, and what it refuses.
#include <gtest/gtest.h>

#include "platform/cdrom/cue_sheet.h"

namespace {

using platform::cdrom::CueSheet;
using platform::cdrom::ParseCueSheet;

// Feeds cue sheet text to ParseCueSheet and checks both outcomes: the CueSheet built from a good
// sheet and the exact message for a refused one. The parser answers with a bool and reports
// through the sheet and the error string passed to it. The sheet's name goes in as a plain string
// and comes back as the prefix of the message, followed by a line number counted from 1. The text
// is handed over in memory, so the discs and sound files it names need not exist.
TEST(CueSheet, ReadsFilesTracksIndexesAndGaps) {
    // Starts with a UTF-8 byte order mark, which must not become part of the first command. The
    // last hex escape ends at the R of REM because R is no hex digit; a first word beginning with
    // A to F would be swallowed by the escape.
    const std::string text =
        "\xEF\xBB\xBFREM GENRE Game\r\n"
        "PERFORMER \"Somebody\"\r\n"
        "FILE \"my disc.bin\" BINARY\r\n"
        "  TRACK 01 MODE1/2352\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n"
        "    FLAGS DCP PRE\r\n"
        "    PREGAP 00:02:00\r\n"
        "    INDEX 00 01:00:00\r\n"
        "    INDEX 01 01:02:00\r\n"
        "    INDEX 02 01:03:00\r\n"
        "    POSTGAP 00:00:10\r\n"
        "file Track03.WAV wave\r\n"
        "  track 3 audio\r\n"
        "    index 1 00:00:74\r\n";
    CueSheet sheet;
    std::string error;
    ASSERT_TRUE(ParseCueSheet(text, "d.cue", sheet, error)) << error;
    ASSERT_EQ(sheet.files.size(), 2u);
    EXPECT_EQ(sheet.files[0].name, "my disc.bin");
    EXPECT_TRUE(sheet.files[0].binary);
    EXPECT_EQ(sheet.files[0].line, 3);
    ASSERT_EQ(sheet.files[0].tracks.size(), 2u);
    const auto& data = sheet.files[0].tracks[0];
    EXPECT_FALSE(data.audio);
    EXPECT_EQ(data.control, 0x40);
    EXPECT_EQ(data.sectorBytes, 2352u);
    const auto& t2 = sheet.files[0].tracks[1];
    EXPECT_EQ(t2.number, 2);
    EXPECT_TRUE(t2.audio);
    // DCP gives 0x20 and PRE gives 0x10; the flags are combined in the high half of the byte,
    // where a data track has 0x40.
    EXPECT_EQ(t2.control, 0x30);
    EXPECT_EQ(t2.pregap, 150u);
    // Times become sectors at 75 to the second: 01:00:00 is 60 * 75 = 4500, and INDEX 01 at
    // 01:02:00 is 62 * 75 = 4650. Both count from the start of the file, not of the track.
    EXPECT_EQ(t2.index0, std::optional<std::uint32_t>(4500));
    EXPECT_EQ(t2.index1, 4650u);
    EXPECT_EQ(t2.index1Line, 10);
    EXPECT_EQ(t2.postgap, 10u);
    EXPECT_EQ(sheet.files[1].name, "Track03.WAV");
    EXPECT_FALSE(sheet.files[1].binary);
    EXPECT_EQ(sheet.files[1].tracks[0].index1, 74u);
    EXPECT_FALSE(sheet.files[1].tracks[0].index0.has_value());
}

TEST(CueSheet, UnquotedNameWithBlanks) {
    CueSheet sheet;
    std::string error;
    // Without quotes the last word is taken as the type and what stands between it and FILE is the
    // name, blanks included.
    ASSERT_TRUE(ParseCueSheet("FILE Track 01.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
                              "d.cue", sheet, error))
        << error;
    EXPECT_EQ(sheet.files[0].name, "Track 01.wav");
}

TEST(CueSheet, RefusesWithFileAndLine) {
    const std::string file = "FILE \"a.bin\" BINARY\n";
    const std::string track = "TRACK 01 AUDIO\n";
    const std::string index = "INDEX 01 00:00:00\n";
    struct Case {
        // A std::string, because one row holds a NUL byte. That row passes its length of 20
        // explicitly; built from the bare literal, the text would stop before the NUL and the
        // fault would vanish.
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "d.cue:1: no FILE with a TRACK in the cue sheet"},
        {"REM nothing\n\n", "d.cue:2: no FILE with a TRACK in the cue sheet"},
        {track + index, "d.cue:1: TRACK before any FILE"},
        {file + "INDEX 01 00:00:00\n", "d.cue:2: INDEX outside a TRACK"},
        {file, "d.cue:1: FILE without a TRACK"},
        {file + file + track + index, "d.cue:1: FILE without a TRACK"},
        {file + track, "d.cue:2: track 1 has no INDEX 01"},
        {file + track + "INDEX 00 00:00:00\n" + "TRACK 02 AUDIO\n" + index,
         "d.cue:2: track 1 has no INDEX 01"},
        {file + track + index + "TRACK 03 AUDIO\n", "d.cue:4: track 3 after track 1"},
        {file + "TRACK 00 AUDIO\n", "d.cue:2: bad track number 00"},
        {file + "TRACK 100 AUDIO\n", "d.cue:2: bad track number 100"},
        {file + "TRACK 01 CDG\n", "d.cue:2: unsupported track mode CDG"},
        {"FILE a.wav WAVE\nTRACK 01 MODE1/2352\n", "d.cue:2: data track 1 needs a BINARY file"},
        {file + track + "INDEX 01 00:60:00\n", "d.cue:3: bad time 00:60:00"},
        {file + track + "INDEX 01 00:00:75\n", "d.cue:3: bad time 00:00:75"},
        {file + track + "INDEX 01 0:0\n", "d.cue:3: bad time 0:0"},
        {file + track + "INDEX 01 -1:00:00\n", "d.cue:3: bad time -1:00:00"},
        {file + track + "INDEX 02 00:00:00\n", "d.cue:3: INDEX 02 out of order"},
        {file + track + index + "INDEX 00 00:00:00\n", "d.cue:4: INDEX 00 out of order"},
        {file + track + "INDEX 00 00:01:00\n" + "INDEX 01 00:00:00\n",
         "d.cue:4: INDEX 01 goes back in the file"},
        {file + track + "INDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:04:00\n",
         "d.cue:5: INDEX 01 goes back in the file"},
        {file + track + index + "PREGAP 00:02:00\n", "d.cue:4: PREGAP after INDEX"},
        {file + track + "PREGAP 00:02:00\nPREGAP 00:02:00\n", "d.cue:4: second PREGAP"},
        {file + track + "POSTGAP 00:02:00\n", "d.cue:3: POSTGAP before INDEX 01"},
        {file + track + index + "POSTGAP 00:02:00\nINDEX 02 00:03:00\n",
         "d.cue:5: INDEX after POSTGAP"},
        {file + track + "FLAGS DCP LOUD\n", "d.cue:3: unknown flag LOUD"},
        {file + track + "WOBBLE 1\n", "d.cue:3: unknown command WOBBLE"},
        {"FILE \"a.bin BINARY\n", "d.cue:1: unclosed quote"},
        {"FILE \"a.bin\"\n", "d.cue:1: FILE needs a name and a type"},
        {"FILE \"\" BINARY\n", "d.cue:1: FILE with an empty name"},
        {file + "TRACK 01\n", "d.cue:2: TRACK needs a number and a mode"},
        {std::string("FILE a.bin BINARY\n\0\n", 20), "d.cue:2: not a text file"},
    };
    for (const Case& c : cases) {
        CueSheet sheet;
        std::string error;
        EXPECT_FALSE(ParseCueSheet(c.text, "d.cue", sheet, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
