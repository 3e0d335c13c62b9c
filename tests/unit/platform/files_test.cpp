// files_test.cpp: errno results, short transfers, and the calls behind a safe file replacement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "headless_options.h"
#include "support/run_fizzlark.h"

namespace platform {
namespace {

class Files : public ::testing::Test {
protected:
    fizztest::TempDir dir;
    HeadlessMachine machine{testing::TestOptions()};
};

TEST_F(Files, ErrorsAreErrnoAndShortTransfersAre100And101) {
    FileHandle file;
    EXPECT_EQ(machine.OpenFile(dir.File("missing"), OpenMode::Read, file), ENOENT);
    EXPECT_EQ(ENOENT, 2) << "as on DOS";
    EXPECT_EQ(machine.OpenFile(dir.File("missing"), OpenMode::WriteExisting, file), ENOENT);

    ASSERT_EQ(machine.OpenFile(dir.File("f"), OpenMode::CreateTruncate, file), 0);
    EXPECT_EQ(machine.WriteFile(file, "hello", 5), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(machine.FileSize(file, size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(machine.CloseFile(file), 0);

    ASSERT_EQ(machine.OpenFile(dir.File("f"), OpenMode::Read, file), 0);
    char buffer[16] = {};
    std::size_t got = 0;
    EXPECT_EQ(machine.ReadFile(file, buffer, 3, got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(machine.ReadFile(file, buffer, 10, got), kShortRead);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_EQ(machine.SeekFile(file, 1), 0);
    EXPECT_EQ(machine.ReadFile(file, buffer, 4, got), 0);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_EQ(machine.WriteFile(file, "x", 1), EBADF) << "read-only handle";
    EXPECT_EQ(machine.CloseFile(file), 0);

    ASSERT_EQ(machine.OpenFile(dir.File("f"), OpenMode::WriteExisting, file), 0);
    EXPECT_EQ(machine.WriteFile(file, "J", 1), 0);
    EXPECT_EQ(machine.SyncFile(file), 0);
    EXPECT_EQ(machine.CloseFile(file), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("f")), "Jello") << "no truncation";

    ASSERT_EQ(machine.OpenFile(dir.Path(), OpenMode::Read, file), 0);
    EXPECT_EQ(machine.ReadFile(file, buffer, 1, got), EISDIR);
    machine.CloseFile(file);

    // A full disk stores too few bytes: the short write of DOS, not an error of its own.
    ASSERT_EQ(machine.OpenFile("/dev/full", OpenMode::WriteExisting, file), 0);
    EXPECT_EQ(machine.WriteFile(file, "hello", 5), kShortWrite);
    machine.CloseFile(file);
}

TEST_F(Files, ResolvePathFollowsLinksAlsoToFilesNotYetMade) {
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    fizztest::WriteFileBytes(dir.File("real/score"), "x");
    ASSERT_EQ(symlink("real/score", dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink("real/new", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", dir.File("chain").c_str()), 0);
    ASSERT_EQ(symlink("loop2", dir.File("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.File("loop2").c_str()), 0);
    std::string realDir;
    ASSERT_EQ(machine.ResolvePath(dir.File("real"), realDir), 0);

    const struct { std::string name, want; int error; } cases[] = {
        {dir.File("real/score"), realDir + "/score", 0},
        {dir.File("link"), realDir + "/score", 0},
        {dir.File("dangling"), realDir + "/new", 0},
        {dir.File("chain"), realDir + "/new", 0},
        {dir.File("real/../real/./fresh"), realDir + "/fresh", 0},
        {dir.File("loop1"), "", ELOOP},
        {dir.File("nodir/x"), "", ENOENT},
        {"", "", ENOENT},
    };
    for (const auto& c : cases) {
        std::string real;
        EXPECT_EQ(machine.ResolvePath(c.name, real), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(real, c.want) << c.name;
        }
    }
}

TEST_F(Files, TempFilesAreNewExclusiveAndCarryTheModeAskedFor) {
    const mode_t oldMask = umask(077);
    std::set<std::string> names;
    for (unsigned mode : {0644u, 0600u, 0664u}) {
        FileHandle file;
        std::string name;
        ASSERT_EQ(machine.CreateTempFile(dir.Path(), mode, file, name), 0);
        EXPECT_EQ(name.rfind(dir.Path() + "/", 0), 0u) << name;
        unsigned got = 0;
        EXPECT_EQ(machine.FileModeOf(file, got), 0);
        EXPECT_EQ(got, mode) << "the umask does not take bits away";
        EXPECT_EQ(machine.WriteFile(file, "new", 3), 0);
        EXPECT_EQ(machine.CloseFile(file), 0);
        names.insert(name);
    }
    umask(oldMask);
    EXPECT_EQ(names.size(), 3u);

    FileHandle file;
    std::string name;
    EXPECT_EQ(machine.CreateTempFile(dir.File("missing"), 0644, file, name), ENOENT);

    const std::string first = *names.begin();
    EXPECT_EQ(machine.RenameFile(first, dir.File("final")), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("final")), "new");
    EXPECT_EQ(machine.SyncDirectory(dir.Path()), 0);
    EXPECT_EQ(machine.RemoveFile(dir.File("final")), 0);
    EXPECT_EQ(machine.RemoveFile(dir.File("final")), ENOENT);
    EXPECT_EQ(machine.SyncDirectory(dir.File("missing")), ENOENT);
}

}  // namespace
}  // namespace platform
