// SPDX-License-Identifier: MIT
// score_file_test.cpp: the score file's guarantees on every host: made whole, replaced whole, two
// copies saving at once both kept, folders and devices refused, a dead copy's leftovers removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/regular_files.h"
#include "platform/host/posix_files.h"
#include "support/build_features.h"
#include "support/run_fizzlark.h"

namespace platform {
namespace {

FileEditor Puts(const std::string& text) {
    return [text](std::vector<std::uint8_t>& contents) {
        contents.assign(text.begin(), text.end());
        return 0;
    };
}

std::size_t TempFilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().starts_with(".fizzlark-")) ++n;
    return n;
}

const auto kNeverGiveUp = [] { return false; };

// Every byte value, CR, LF and the DOS end-of-file mark among them, and more than one block.
std::string Table(std::size_t size, unsigned salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + salt) & 0xff);
    return bytes;
}

TEST(ScoreFile, IsCreatedWholeAndReplacedWhole) {
    fizztest::TempDir dir;
    const std::string file = dir.File("fizzlark.001");
    const std::string first = Table(1500, 1), second = Table(40000, 2), third = Table(26, 3);
    ASSERT_EQ(PosixReplace(file, ReplaceMode::CreateNew, Puts(first), kNeverGiveUp), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(file), first);
    for (const std::string& next : {second, third}) {
        std::string saw;
        const FileEditor edit = [&](std::vector<std::uint8_t>& contents) {
            saw.assign(contents.begin(), contents.end());
            contents.assign(next.begin(), next.end());
            return 0;
        };
        const std::string before = fizztest::ReadFileBytes(file);
        ASSERT_EQ(PosixReplace(file, ReplaceMode::Update, edit, kNeverGiveUp), 0);
        EXPECT_EQ(saw, before) << "the edit reads the whole old table, byte for byte";
        EXPECT_EQ(fizztest::ReadFileBytes(file), next);
    }
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

TEST(ScoreFile, AFileThatIsThereIsNeverCreatedOver) {
    fizztest::TempDir dir;
    const std::string file = dir.File("fizzlark.001");
    ASSERT_EQ(PosixReplace(file, ReplaceMode::CreateNew, Puts("first"), kNeverGiveUp), 0);
    EXPECT_EQ(PosixReplace(file, ReplaceMode::CreateNew, Puts("second"), kNeverGiveUp), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(file), "first");
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

// Two copies of the game ending games at once: each save reads what the other wrote.
TEST(ScoreFile, TwoCopiesSavingAtOnceKeepEveryEntry) {
    fizztest::TempDir dir;
    const std::string file = dir.File("fizzlark.001");
    ASSERT_EQ(PosixReplace(file, ReplaceMode::CreateNew, Puts(""), kNeverGiveUp), 0);
    constexpr int kSaves = 25;
    auto copy = [&](char who) {
        for (int i = 0; i < kSaves; ++i) {
            const FileEditor add = [&](std::vector<std::uint8_t>& contents) {
                const std::string entry = std::string(1, who) + std::to_string(i) + "\n";
                contents.insert(contents.end(), entry.begin(), entry.end());
                return 0;
            };
            ASSERT_EQ(PosixReplace(file, ReplaceMode::Update, add, kNeverGiveUp), 0);
        }
    };
    std::thread a(copy, 'a'), b(copy, 'b');
    a.join();
    b.join();
    const std::string table = fizztest::ReadFileBytes(file);
    for (char who : {'a', 'b'})
        for (int i = 0; i < kSaves; ++i)
            EXPECT_NE(table.find(std::string(1, who) + std::to_string(i) + "\n"), std::string::npos)
                << who << i << " lost";
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

// A folder, or a device (Windows opens CON and NUL in any folder), is never written as a table.
TEST(ScoreFile, FoldersAndDevicesAreRefusedAndLeftAlone) {
    fizztest::TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        std::string name;
        int error;
    };
    std::vector<Case> cases = {{dir.File("folder"), EISDIR}};
    if (FIZZ_ON_WINDOWS) {
        for (const char* device : {"NUL", "CON", "nul.txt", "COM1"})
            cases.push_back({dir.File(device), kNotRegularFile});
    } else {
        cases.push_back({"/dev/null", kNotRegularFile});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(PosixReplace(c.name, ReplaceMode::Update, Puts("x"), kNeverGiveUp), c.error)
            << c.name;
        FileHandle file;
        EXPECT_NE(PosixOpen(c.name, OpenMode::CreateTruncate, file), 0) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

// What a copy killed in the middle of a save left is removed; a running copy's is not.
TEST(ScoreFile, ADeadCopysTemporaryFileIsRemovedALiveOnesKept) {
    fizztest::TempDir dir;
    const std::string file = dir.File("fizzlark.001");
    fizztest::WriteFileBytes(file, "table");
    constexpr unsigned long kGone = 4194300;  // above any process id handed out here
    const std::string dead = dir.File(".fizzlark-" + std::to_string(kGone) + "-18f2a-0.tmp");
    const std::string notOurs = dir.File(".fizzlark-notes.tmp");
    fizztest::WriteFileBytes(dead, "half a table");
    fizztest::WriteFileBytes(notOurs, "a player's own file");
    ASSERT_EQ(PosixReplace(file, ReplaceMode::Update, Puts("new table"), kNeverGiveUp), 0);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_EQ(fizztest::ReadFileBytes(file), "new table");
}

// Names with letters outside ASCII and spaces, as a player's folder under Windows has them.
TEST(ScoreFile, NamesAreUtf8Everywhere) {
    fizztest::TempDir dir;
    const std::string folder = dir.File("Spielstände von Jörg ✓");
    std::filesystem::create_directory(std::filesystem::u8path(folder));
    const std::string file = folder + "/fizzlark.001";
    ASSERT_EQ(PosixReplace(file, ReplaceMode::CreateNew, Puts("ü"), kNeverGiveUp), 0);
    ASSERT_EQ(PosixReplace(file, ReplaceMode::Update, Puts("üü"), kNeverGiveUp), 0);
    FileHandle handle;
    ASSERT_EQ(PosixOpen(file, OpenMode::Read, handle), 0);
    char buffer[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(PosixRead(handle, buffer, sizeof buffer, got), kShortRead);
    EXPECT_EQ(std::string(buffer, got), "üü");
    EXPECT_EQ(PosixClose(handle), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(file)));
}

}  // namespace
}  // namespace platform
