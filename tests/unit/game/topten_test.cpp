// SPDX-License-Identifier: MIT
// The top ten: final scores, the place search, the insertion, the file and its safe save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "game/topten.h"

namespace game {
namespace {

using testing::ProgramFixture;
namespace fs = std::filesystem;

// Checks the score table in memory first and then the 1,500-byte file it is kept in. SetEntry
// writes a 15-byte record directly: a length byte, twelve name bytes and the score, low byte
// first; a longer name would run into the score. NameAt reads back through GetEntry, so the two
// sides check each other. The file cases run in a directory of their own. Calls that must end the
// program run inside EXPECT_EXIT, in a child process that builds its own ProgramFixture.
void SetEntry(TopTenTable& t, int place, int speed, const std::string& name, std::uint16_t score) {
    std::uint8_t* r = t.bytes.data() + EntryOffset(place, speed);
    r[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r + 1);
    r[13] = static_cast<std::uint8_t>(score & 0xFF);
    r[14] = static_cast<std::uint8_t>(score >> 8);
}

// The stored length can exceed the field, as in the overlong case below, so it is cut to 12 before
// it serves as an end position: a length of 200 yields twelve characters and not a read past Name.
std::string NameAt(const TopTenTable& t, int place, int speed) {
    const ScoreEntry e = GetEntry(t, place, speed);
    return std::string(e.Name.begin(), e.Name.begin() + std::min<int>(e.NameLength, 12));
}

TEST(TopTen, RecordLayoutIsPlaceMajorLittleEndian) {
    // An offset is place * 150 + speed * 15, so the ten speeds of one place lie together. Place 9,
    // speed 9 starts at 1350 + 135 = 1485, and its 15 bytes end exactly at 1500.
    EXPECT_EQ(EntryOffset(0, 0), 0u);
    EXPECT_EQ(EntryOffset(0, 9), 135u);
    EXPECT_EQ(EntryOffset(1, 0), 150u);
    EXPECT_EQ(EntryOffset(9, 9), 1485u);
    TopTenTable t;
    t.bytes[EntryOffset(3, 2) + 13] = 0x34;
    t.bytes[EntryOffset(3, 2) + 14] = 0x12;
    EXPECT_EQ(GetEntry(t, 3, 2).Score, 0x1234);
}

TEST(TopTen, FinalScore) {
    struct Case {
        std::int16_t length;
        bool aargh;
        std::uint16_t score;
    };
    // The plain score is the length less 20, and never below 0. With aargh the expected values are
    // a tenth higher, ties going to the even number: 25 gives 5.5 and so 6, 35 gives 16.5 and so
    // 16. The last row, 32747 * 1.1 = 36021.7, needs the full unsigned 16 bits.
    const Case cases[] = {
        {0, false, 0},  {19, false, 0}, {20, false, 0}, {21, false, 1},       {1520, false, 1500},
        {19, true, 0},  {24, true, 4},  {29, true, 10}, {30, true, 11},       {25, true, 6},
        {35, true, 16}, {45, true, 28}, {55, true, 38}, {32767, true, 36022},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalScore(c.length, c.aargh), c.score) << c.length << (c.aargh ? " aargh" : "");
}

TEST(TopTen, PlaceSearchIsStrict) {
    struct Case {
        std::array<std::uint16_t, 10> scores;
        std::uint16_t final;
        std::optional<int> place;
    };
    // A score takes the first place whose entry is lower, so an equal one goes below: 70 passes
    // the 70 at place 3 and lands on 4. A score of 0 finds no place even among zeros. The 65535
    // rows need an unsigned comparison; read as a signed -1, that entry would lose place 0 to a 9
    // or a 10.
    const Case cases[] = {
        {{}, 1, 0},
        {{}, 0, std::nullopt},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 70, 4},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 101, 0},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 11, 9},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 10, std::nullopt},
        {{65535, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 9, std::nullopt},
        {{65535, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 10, 1},
    };
    for (const Case& c : cases) {
        TopTenTable t;
        for (int i = 0; i < 10; ++i) SetEntry(t, i, 4, "x", c.scores[static_cast<std::size_t>(i)]);
        EXPECT_EQ(FindPlace(t, 4, c.final), c.place) << c.final;
    }
}

TEST(TopTen, InsertionMovesTheRestDownAndLeavesOtherSpeedsAlone) {
    struct Case {
        int place;
    };
    // First, middle and last place. In each case name9 drops out, and at place 9 nothing moves
    // down at all.
    for (const Case c : {Case{0}, Case{4}, Case{9}}) {
        TopTenTable t;
        // The pattern makes a wrong move visible: the same byte one place further on is 150 * 7 =
        // 1050 higher, which is 26 modulo 256, so a shifted record in another speed's column
        // cannot look unchanged.
        for (std::size_t i = 0; i < kTopTenBytes; ++i)
            t.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (int i = 0; i < 10; ++i)
            SetEntry(t, i, 6, "name" + std::to_string(i), static_cast<std::uint16_t>(100 - i));
        const TopTenTable before = t;
        InsertEntry(t, 6, c.place, "Winner", 555);
        for (int i = 0; i < 10; ++i) {
            const std::string expect = i < c.place    ? "name" + std::to_string(i)
                                       : i == c.place ? "Winner"
                                                      : "name" + std::to_string(i - 1);
            EXPECT_EQ(NameAt(t, i, 6), expect)
                << "place " << i << " after inserting at " << c.place;
        }
        EXPECT_EQ(GetEntry(t, c.place, 6).Score, 555);
        int otherBytesChanged = 0;
        for (int p = 0; p < 10; ++p)
            for (int s = 0; s < 10; ++s)
                if (s != 6)
                    for (std::size_t b = 0; b < kEntryBytes; ++b)
                        otherBytesChanged +=
                            t.bytes[EntryOffset(p, s) + b] != before.bytes[EntryOffset(p, s) + b];
        EXPECT_EQ(otherBytesChanged, 0);
    }
}

// A length byte above 12 is copied as it stands, but never more than the 12-byte name field.
TEST(TopTen, OverlongNameLengthStaysInsideItsRecord) {
    TopTenTable t;
    t.bytes.fill(0xAA);
    std::uint8_t* r = t.bytes.data() + EntryOffset(0, 0);
    r[0] = 200;
    r[13] = 5;
    r[14] = 0;
    const TopTenTable before = t;
    // Inserting at place 0 pushes the prepared record to place 1, which starts at byte 150. The
    // length byte must arrive as 200, and the score behind the name must come along intact.
    InsertEntry(t, 0, 0, "new", 10);
    const std::uint8_t* moved = t.bytes.data() + EntryOffset(1, 0);
    EXPECT_EQ(moved[0], 200);
    EXPECT_EQ(moved[13], 5);
    for (int s = 1; s < 10; ++s)
        EXPECT_EQ(t.bytes[EntryOffset(1, s)], before.bytes[EntryOffset(1, s)]);
    EXPECT_EQ(NameAt(t, 1, 0).size(), 12u);
}

// Gives each test an empty current directory, since kScoreFileName is opened relative to it. The
// process number and the test name keep parallel runs apart.
class ScoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fizz-topten-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number may have left, so the test
        // starts without a score file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old directory has to be restored before the removal; otherwise the process would be
        // left standing in a deleted directory and later relative paths would fail.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // A file that cannot be opened reads as an empty vector, so callers compare the contents or
    // the size with what they expect.
    static std::vector<char> ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, and
    // the code under test sees all of it.
    static void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path dir_, old_;
};

TEST_F(ScoreFileTest, CreateWritesZerosAndLoadReadsTheImage) {
    ProgramFixture f;
    CreateScoreFile(*f);
    EXPECT_EQ(ReadAll(kScoreFileName), std::vector<char>(1500, 0));
    // One byte too many, with values that repeat every 251 bytes and so never line up with the
    // 15-byte records or 150-byte places; data read from a wrong offset would differ.
    std::vector<char> image(1501);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i % 251);
    WriteAll(kScoreFileName, image);
    LoadTopTen(*f);  // a longer file is read up to its 1,500th byte
    for (std::size_t i = 0; i < 1500; ++i)
        ASSERT_EQ(f->topTen.bytes[i], static_cast<std::uint8_t>(i % 251));
    // The save leaves exactly the table in the file: the 1,501st byte is gone, which overwriting
    // the old file in place without shortening it would not achieve.
    SaveTopTen(*f);
    EXPECT_EQ(fs::file_size(kScoreFileName), 1500u);
}

TEST_F(ScoreFileTest, ShortOrMissingFileStopsTheLoad) {
    WriteAll(kScoreFileName, std::vector<char>(1499, 1));
    // A short file and a missing one end differently: code 100 with advice on what to do, against
    // the system's own ENOENT.
    EXPECT_EXIT(
        {
            ProgramFixture f;
            LoadTopTen(*f);
        },
        ::testing::ExitedWithCode(100),
        "Fatal error 100 \\(the file holds 1499 bytes, not 1500; move it away and a new one is "
        "made "
        "at the next start\\) on /.*/fizzlark.001");
    fs::remove(kScoreFileName);
    EXPECT_EXIT(
        {
            ProgramFixture f;
            LoadTopTen(*f);
        },
        ::testing::ExitedWithCode(ENOENT), "");
}

TEST_F(ScoreFileTest, SaveKeepsModeAndFollowsSymbolicLinks) {
    fs::create_directories("real");
    WriteAll("real/scores", std::vector<char>(1500, 7));
    ::chmod("real/scores", 0640);
    // The score file is now a link into another directory. Renaming a new file over the link
    // itself would replace the link and leave real/scores full of sevens.
    fs::create_symlink("real/scores", kScoreFileName);
    ProgramFixture f;
    f->topTen.bytes.fill(9);
    SaveTopTen(*f);
    EXPECT_TRUE(fs::is_symlink(kScoreFileName));
    EXPECT_EQ(ReadAll("real/scores"), std::vector<char>(1500, 9));
    struct stat st {};
    ASSERT_EQ(::stat("real/scores", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A single entry in the target's directory means that the save left no temporary file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator{}), 1);
}

// A real refusal from the OS: the score file is a directory.
TEST_F(ScoreFileTest, SaveOverADirectoryStopsWithItsErrorNumber) {
    fs::create_directory(kScoreFileName);
    EXPECT_EXIT(
        {
            ProgramFixture f;
            SaveTopTen(*f);
        },
        ::testing::ExitedWithCode(EISDIR), "");
}

// Whatever the name leads to that is not a regular file stays as it is; a FIFO blocks nothing.
TEST_F(ScoreFileTest, SaveOverAnythingButARegularFileStopsAndReplacesNothing) {
    // Nobody has the other end open, so an ordinary blocking open for writing would hang here
    // instead of failing.
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const struct {
        const char* target;
        int code;
    } cases[] = {
        {"/dev/null", platform::kNotRegularFile},
        {"fifo", platform::kNotRegularFile},
    };
    for (const auto& c : cases) {
        // Removes only the link of the previous round, never its target; in the first round there
        // is nothing to remove, which is no error.
        fs::remove(kScoreFileName);
        fs::create_symlink(c.target, kScoreFileName);
        EXPECT_EXIT(
            {
                ProgramFixture f;
                SaveTopTen(*f);
            },
            ::testing::ExitedWithCode(c.code), "not a regular file");
        // stat follows links, so this looks at the target itself and would notice a regular file
        // put in its place.
        struct stat st {};
        ASSERT_EQ(::stat(c.target, &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << c.target << " was replaced";
        EXPECT_TRUE(fs::is_symlink(kScoreFileName));
    }
}

// A second copy saved between this game's end and its save: both entries are kept, each where
// the place rules put it, and the table in memory (what the prompt shows) is the merged one.
TEST_F(ScoreFileTest, NewEntryGoesIntoWhatTheFileHoldsAtTheSave) {
    ProgramFixture f;
    f->GameSpeed = 4;
    CreateScoreFile(*f);
    LoadTopTen(*f);  // this game's end: the list is empty
    TopTenTable other;
    InsertEntry(other, 4, 0, "Other", 50);
    InsertEntry(other, 4, 1, "Third", 10);
    InsertEntry(other, 7, 0, "Speed8", 99);
    WriteAll(kScoreFileName, std::vector<char>(other.bytes.begin(), other.bytes.end()));

    // The table in memory is still the empty one, and writing it with Mine added would lose the
    // other copy's three entries. Searched in the file's table, 30 falls between 50 and 10, so
    // Mine takes place 1 and Third moves to 2.
    SaveNewEntry(*f, "Mine", 30);
    const std::vector<char> file = ReadAll(kScoreFileName);
    ASSERT_EQ(file.size(), 1500u);
    EXPECT_TRUE(
        std::equal(file.begin(), file.end(), f->topTen.bytes.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    const struct {
        int place, speed;
        const char* name;
        std::uint16_t score;
    } want[] = {{0, 4, "Other", 50}, {1, 4, "Mine", 30}, {2, 4, "Third", 10}, {0, 7, "Speed8", 99}};
    for (const auto& w : want) {
        EXPECT_EQ(NameAt(f->topTen, w.place, w.speed), w.name);
        EXPECT_EQ(GetEntry(f->topTen, w.place, w.speed).Score, w.score);
    }
    // Pushed out meanwhile: nothing to insert, the other copy's table stays whole.
    for (int place = 0; place < kPlaces; ++place) InsertEntry(other, 4, place, "Big", 1000);
    WriteAll(kScoreFileName, std::vector<char>(other.bytes.begin(), other.bytes.end()));
    // Speed 4 now holds ten scores of 1000, so 30 finds no place. The table in memory still
    // contains Mine from the first save and must not reach the file.
    SaveNewEntry(*f, "Mine", 30);
    EXPECT_EQ(ReadAll(kScoreFileName), std::vector<char>(other.bytes.begin(), other.bytes.end()));
}

// The table is read again under the lock: a file cut short meanwhile is refused, not written over.
TEST_F(ScoreFileTest, FileCutShortBeforeTheSaveSaysWhatToDo) {
    WriteAll(kScoreFileName, std::vector<char>(0));
    EXPECT_EXIT(
        {
            ProgramFixture f;
            SaveNewEntry(*f, "Mine", 30);
        },
        ::testing::ExitedWithCode(100), "holds 0 bytes, not 1500; move it away");
    // The child worked in this same directory, so the size shows whether it wrote anything before
    // it stopped.
    EXPECT_EQ(fs::file_size(kScoreFileName), 0u);
}

TEST(TopTen, FileExistsNeedsANameAndAReadableFile) {
    ProgramFixture f;
    EXPECT_FALSE(FileExists(*f.machine, ""));
    EXPECT_FALSE(FileExists(*f.machine, "/nonexistent/fizzlark.001"));
    EXPECT_TRUE(FileExists(*f.machine, FIZZ_SOURCE_DIR "/CMakeLists.txt"));
    EXPECT_FALSE(FileExists(*f.machine, "/dev/null")) << "only a regular file counts";
    EXPECT_EQ(FileCheck(*f.machine, "/dev/null"), platform::kNotRegularFile);
    // A directory is reported with its own number, apart from other things that are not regular
    // files.
    EXPECT_EQ(FileCheck(*f.machine, "/"), EISDIR);
    EXPECT_EQ(FileCheck(*f.machine, "/nonexistent/x"), platform::kFileNotFound);
}

}  // namespace
}  // namespace game
