// SPDX-License-Identifier: MIT
// files_test.cpp: errno results, short transfers, opens that refuse special files, and the safe
// replacement of a file's contents.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "headless_options.h"
#include "platform/host/posix_files.h"
#include "support/run_fizzlark.h"

namespace platform {
namespace {

// Runs the machine's file calls and the Posix functions against real files in a temporary
// directory, then compares the result, the bytes and what is left in the folder. The fixture gives
// each test a new directory and a new headless machine, so no test sees another's files. Results
// are plain ints: 0, an errno value or one of the program's own numbers such as kShortRead. The
// replace tests pass in an editor, a callback that receives the old bytes and leaves the new ones
// in the same vector.
class Files : public ::testing::Test {
protected:
    fizztest::TempDir dir;
    HeadlessMachine machine{platform::PrepareMachine(testing::TestOptions()).value()};
};

TEST_F(Files, ErrorsAreErrnoAndShortTransfersAre100And101) {
    // One handle variable serves each open in turn; a successful open is closed before the next
    // one overwrites it, or its descriptor would leak.
    FileHandle file;
    EXPECT_EQ(machine.OpenFile(dir.File("missing"), OpenMode::Read, file), ENOENT);
    EXPECT_EQ(ENOENT, 2) << "as on DOS";
    // WriteExisting does not create: the name is still missing here, so the result is ENOENT
    // again.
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
    // The file holds five bytes and the first read took three, so a request for ten finds only
    // "lo". A short read still stores what it got and sets got to 2; the caller can use those
    // bytes although the result is not 0.
    EXPECT_EQ(machine.ReadFile(file, buffer, 10, got), kShortRead);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    // The seek counts from the start of the file. Four bytes from offset 1 end exactly at the end
    // of the file, which is a full read and gives 0.
    EXPECT_EQ(machine.SeekFile(file, 1), 0);
    EXPECT_EQ(machine.ReadFile(file, buffer, 4, got), 0);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_EQ(machine.WriteFile(file, "x", 1), EBADF) << "read-only handle";
    EXPECT_EQ(machine.CloseFile(file), 0);

    ASSERT_EQ(machine.OpenFile(dir.File("f"), OpenMode::WriteExisting, file), 0);
    // One byte written at offset 0 over "hello" gives "Jello"; an open that truncated would leave
    // just "J".
    EXPECT_EQ(machine.WriteFile(file, "J", 1), 0);
    EXPECT_EQ(machine.SyncFile(file), 0);
    EXPECT_EQ(machine.CloseFile(file), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("f")), "Jello") << "no truncation";

    // A full disk or quota stores too few bytes: the short write of DOS, not an error of its own.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // A write to /dev/full fails with ENOSPC, so this is the case where not one byte is stored,
    // and it has to come back as kShortWrite rather than as the errno. The descriptor comes from a
    // plain open because OpenFile refuses devices, and the test closes it itself.
    EXPECT_EQ(PosixWrite(FileHandle{full}, "hello", 5), kShortWrite);
    close(full);
}

// Nothing but a regular file opens, and nothing blocks on the way: a FIFO without a writer
// would hang a plain open forever.
TEST_F(Files, OpensRefuseWhatIsNotARegularFileWithoutBlocking) {
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // No other process has the FIFO open, so the write modes would wait for a reader just as Read
    // would wait for a writer. CreateTruncate is refused too, although it may create files. A
    // directory keeps its own number, EISDIR, and a missing name is still reported as not found.
    const struct {
        std::string name;
        OpenMode mode;
        int error;
    } cases[] = {
        {dir.File("fifo"), OpenMode::Read, kNotRegularFile},
        {dir.File("fifo"), OpenMode::WriteExisting, kNotRegularFile},
        {dir.File("fifo"), OpenMode::CreateTruncate, kNotRegularFile},
        {"/dev/null", OpenMode::Read, kNotRegularFile},
        {"/dev/zero", OpenMode::CreateTruncate, kNotRegularFile},
        {dir.Path(), OpenMode::Read, EISDIR},
        {dir.File("missing"), OpenMode::Read, kFileNotFound},
    };
    for (const auto& c : cases) {
        FileHandle file;
        EXPECT_EQ(machine.OpenFile(c.name, c.mode, file), c.error) << c.name;
    }
    // An output may be a device, or a FIFO somebody reads; with nobody reading it is refused.
    int fd = -1;
    // The last argument admits devices and FIFOs. On success fd holds an open descriptor that the
    // caller has to close; for the unread FIFO the call must return an error instead of waiting
    // for a reader.
    EXPECT_EQ(OpenRegular("/dev/null", O_WRONLY, fd, true), 0);
    close(fd);
    EXPECT_EQ(OpenRegular(dir.File("fifo"), O_WRONLY, fd, true), kNotRegularFile);
}

TEST_F(Files, ErrorTextNamesTheProgramsOwnNumbersToo) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {kShortRead, "shorter than it should be"}, {kShortWrite, "disk is full"},
        {kNotRegularFile, "not a regular file"},   {EACCES, "Permission denied"},
        {ENOENT, "No such file or directory"},
    };
    // Only a fragment of each text is looked for, so the words around it may change without
    // breaking the test.
    for (const auto& c : cases)
        EXPECT_NE(machine.ErrorText(c.error).find(c.text), std::string::npos) << c.error;
    // An absolute name comes back as it is, whether or not the file exists; a bare name gets the
    // current directory in front.
    EXPECT_EQ(machine.FullPath("/a/b"), "/a/b");
    // With a null buffer and size 0, getcwd allocates the string itself, so it has to go back
    // through free, not delete.
    char* here = getcwd(nullptr, 0);
    EXPECT_EQ(machine.FullPath("fizzlark.001"), std::string(here) + "/fizzlark.001");
    std::free(here);
}

TEST_F(Files, ResolvePathFollowsLinksAlsoToFilesNotYetMade) {
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    fizztest::WriteFileBytes(dir.File("real/score"), "x");
    // Link texts are relative and count from the folder that holds the link, not from the current
    // directory. dangling names a file that does not exist, chain reaches the same name through a
    // second link, and loop1 and loop2 point at each other.
    ASSERT_EQ(symlink("real/score", dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink("real/new", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", dir.File("chain").c_str()), 0);
    ASSERT_EQ(symlink("loop2", dir.File("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.File("loop2").c_str()), 0);
    // The path of the temporary directory may itself contain links, so the expected names are
    // built on the resolved form of real and not on dir.File.
    std::string realDir;
    ASSERT_EQ(PosixResolve(dir.File("real"), realDir), 0);

    // The last part of a name may be missing but its folder may not: real/../real/./fresh resolves
    // to fresh inside real, while nodir/x gives ENOENT. A ring of links has to end with ELOOP
    // instead of being followed on and on.
    const struct {
        std::string name, want;
        int error;
    } cases[] = {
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
        EXPECT_EQ(PosixResolve(c.name, real), c.error) << c.name;
        // After an error only the number counts; what the output string holds then is not checked.
        if (c.error == 0) {
            EXPECT_EQ(real, c.want) << c.name;
        }
    }
}

// A file another copy makes or removes while the name is resolved is there or not, never an
// error: the first start of several copies in one folder makes the score file at once.
TEST_F(Files, ResolvingANameAnotherCopyIsMakingNeverFails) {
    const std::string file = dir.File("fizzlark.001");
    std::atomic<bool> stop{false};
    // The thread uses stop and file by reference, so it must be joined before they go out of
    // scope. A std::thread destroyed while still joinable ends the whole program, so nothing
    // between here and the join may return early; that is why failures are counted in the loop and
    // checked only afterwards.
    std::thread other([&] {
        while (!stop) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
            unlink(file.c_str());
        }
    });
    int failures = 0;
    std::string last;
    for (int i = 0; i < 50000 && failures == 0; ++i) {  // bounded: a fraction of a second
        if (PosixResolve(file, last) != 0) ++failures;
    }
    stop = true;
    other.join();
    EXPECT_EQ(failures, 0);
    // Only the last part is compared, because the folder in front of it may be spelled differently
    // once resolved.
    EXPECT_EQ(last.substr(last.rfind('/')), "/fizzlark.001");
}

// Counts the entries that end in .tmp, each comparison adding 0 or 1. The iterator does not go
// down into subfolders.
std::size_t TempFilesIn(const std::string& path) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        n += entry.path().filename().string().ends_with(".tmp");
    return n;
}

// Makes an editor that replaces whatever it is given with text and returns 0 for success. If saw
// is set, the old bytes are copied there first, which shows which version of the file the replace
// had read. The text is captured by value and outlives this call; saw is a bare pointer and must
// stay valid until the editor has run.
FileEditor Writes(std::string text, std::string* saw = nullptr) {
    return [text, saw](std::vector<std::uint8_t>& contents) {
        if (saw != nullptr) saw->assign(contents.begin(), contents.end());
        contents.assign(text.begin(), text.end());
        return 0;
    };
}

// The copy carries the original's mode past the umask, its owner, and a hard link stays one.
TEST_F(Files, ReplaceKeepsModeOwnerAndLinksAndFollowsSymbolicLinks) {
    // Under a umask of 077 a newly created file gets 0600 at most, so a replacement that did not
    // set the mode explicitly would lose the group and other bits of 0664. chmod itself ignores
    // the umask. The mask belongs to the whole process, so it is put back right after the replace.
    const mode_t oldMask = umask(077);
    const std::string file = dir.File("scores");
    fizztest::WriteFileBytes(file, "old");
    chmod(file.c_str(), 0664);
    std::string saw;
    EXPECT_EQ(machine.ReplaceFile(file, ReplaceMode::Update, Writes("new", &saw)), 0);
    umask(oldMask);
    EXPECT_EQ(saw, "old") << "the editor sees what is there";
    EXPECT_EQ(fizztest::ReadFileBytes(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    if (geteuid() == 0) {  // a save as root leaves a user's file the user's
        // Giving a file away needs root, so this part runs only then. The ids are plain numbers
        // and need no matching user or group on the machine.
        ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
        EXPECT_EQ(machine.ReplaceFile(file, ReplaceMode::Update, Writes("root")), 0);
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(fizztest::ReadFileBytes(file), "root");
    }

    // Both names share one inode. Renaming a new file over one of them would leave the old text
    // under the other and drop the link count to 1, so the new text under other-name and a count
    // of 2 show that the bytes went into the same inode.
    ASSERT_EQ(link(file.c_str(), dir.File("other-name").c_str()), 0);
    EXPECT_EQ(machine.ReplaceFile(file, ReplaceMode::Update, Writes("shared table")), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("other-name")), "shared table");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);

    // Saving through a symbolic link has to change the file it points at: the text appears under
    // other-name, and the link is still a link.
    ASSERT_EQ(symlink("scores", dir.File("link").c_str()), 0);
    EXPECT_EQ(machine.ReplaceFile(dir.File("link"), ReplaceMode::Update, Writes("via link")), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("other-name")), "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

TEST_F(Files, ReplaceFailuresLeaveTheFileAndNoTemporaryFile) {
    const std::string file = dir.File("scores");
    fizztest::WriteFileBytes(file, "old");
    // An editor that returns something other than 0 calls the save off, and its number becomes the
    // result of ReplaceFile.
    const FileEditor refuses = [](std::vector<std::uint8_t>&) { return kShortRead; };
    const struct {
        std::string name;
        ReplaceMode mode;
        FileEditor edit;
        int error;
    } cases[] = {
        {file, ReplaceMode::Update, refuses, kShortRead},
        {dir.File("missing"), ReplaceMode::Update, Writes("x"), kFileNotFound},
        {dir.File("nodir/x"), ReplaceMode::CreateNew, Writes("x"), kFileNotFound},
        {dir.Path(), ReplaceMode::Update, Writes("x"), EISDIR},
        {"/dev/null", ReplaceMode::Update, Writes("x"), kNotRegularFile},
    };
    // The original is read again after every case, also where another name was used, so a write
    // that strays to the wrong file shows up at once.
    for (const auto& c : cases) {
        EXPECT_EQ(machine.ReplaceFile(c.name, c.mode, c.edit), c.error) << c.name;
        EXPECT_EQ(fizztest::ReadFileBytes(file), "old") << c.name;
        EXPECT_EQ(TempFilesIn(dir.Path()), 0u) << c.name;
    }
    // Update never creates: the failed save of a missing file must not leave one behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// Creation makes the whole file or nothing, with the umask's mode; one that is there already
// (another copy got there first) is kept.
TEST_F(Files, CreateNewNeverReplacesAFileThatIsThere) {
    const mode_t oldMask = umask(027);
    EXPECT_EQ(machine.ReplaceFile(dir.File("new"), ReplaceMode::CreateNew, Writes("zeros")), 0);
    umask(oldMask);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("new")), "zeros");
    struct stat st {};
    ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
    // An ordinary creation asks for 0666, and 0666 without the bits of 027 is 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Finding the file already there counts as success, so the result is 0 although "again" is not
    // written.
    EXPECT_EQ(machine.ReplaceFile(dir.File("new"), ReplaceMode::CreateNew, Writes("again")), 0);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("new")), "zeros");
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

// While another copy holds the lock the save waits; it can give up, and when the other copy
// has renamed a new table into place meanwhile, that new table is what it reads.
TEST_F(Files, ReplaceWaitsForTheLockAndReadsWhatTheHolderLeft) {
    const std::string file = dir.File("scores");
    fizztest::WriteFileBytes(file, "old");
    // An flock belongs to the open file description, not to the process. This descriptor therefore
    // also blocks a lock taken through another open in the same process, and one thread can play
    // both copies. Read-only access is enough for an exclusive flock.
    const int holder = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    int asked = 0;
    // The callback is asked during the wait, and true means give up. It answers false at the first
    // and second question and true at the third, so the save ends with EINTR after exactly three
    // and the file stays as it was.
    EXPECT_EQ(PosixReplace(file, ReplaceMode::Update, Writes("x"), [&] { return ++asked == 3; }),
              EINTR);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(fizztest::ReadFileBytes(file), "old");

    std::string saw;
    // Runs inside the wait, and its order matters: the new file takes over the name first, and
    // only then is the old one unlocked. The lock the save waited for now belongs to an inode
    // without a name, so going on with that one would read "old" and write where nobody looks. The
    // save has to open the name again. Returning false keeps it going.
    auto otherCopySaves = [&] {
        fizztest::WriteFileBytes(dir.File("theirs"), "their table");
        rename(dir.File("theirs").c_str(), file.c_str());
        flock(holder, LOCK_UN);
        return false;
    };
    EXPECT_EQ(PosixReplace(file, ReplaceMode::Update, Writes("merged", &saw), otherCopySaves), 0);
    close(holder);
    EXPECT_EQ(saw, "their table");
    EXPECT_EQ(fizztest::ReadFileBytes(file), "merged");
}

// Only this program's own names, regular files of this user, whose process is gone or which
// are an hour old; anything else in the folder stays.
TEST_F(Files, StaleTemporaryFilesAreOnlyOursAndOnlyDeadOnes) {
    const long self = static_cast<long>(getpid());
    // The parent process is alive during the test and is not this process, so it stands for
    // another running copy.
    const long parent = static_cast<long>(getppid());
    constexpr long kGone = 4194303;  // above any pid this machine hands out
    // Builds a full name from a pid: name(kGone) is ".fizzlark-4194303-18f2a-0.tmp".
    const auto name = [](long pid, const char* rest = "-18f2a-0.tmp") {
        return ".fizzlark-" + std::to_string(pid) + rest;
    };
    // A dead process's file goes at once, a living one's only when old, and this process's own
    // stays even then. The malformed names are made old and mostly carry the dead pid, so that
    // nothing but the name can be what keeps them: "zz" where "18f2a" is accepted, "0x" as the
    // last number, something after .tmp, no pid, no leading dot.
    const struct {
        std::string leaf;
        bool old, removed;
    } cases[] = {
        {name(kGone), false, true},
        {name(kGone, "-18f2a-12.tmp"), false, true},
        {name(parent), false, false},  // a running copy's save
        {name(parent, "-18f2a-1.tmp"), true, true},
        {name(self), true, false},
        {name(kGone, "-zz-0.tmp"), true, false},
        {name(kGone, "-18f2a-0.tmp.bak"), true, false},
        {".fizzlark-.tmp", true, false},
        {"fizzlark-" + std::to_string(kGone) + "-1-0.tmp", true, false},
        {name(kGone, "-18f2a-0x.tmp"), true, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.leaf);
        ASSERT_TRUE(fizztest::WriteFileBytes(path, "x")) << c.leaf;
        if (c.old) {
            // Both the access and the modification time go back 7200 seconds, two hours, well past
            // the one-hour limit.
            const timeval times[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
            ASSERT_EQ(utimes(path.c_str(), times), 0);
        }
    }
    // These have well-formed names with a dead pid, so the name alone would condemn them. They
    // must stay for what they are: a directory, a symbolic link and, when run as root, a file of
    // another user.
    ASSERT_EQ(mkdir(dir.File(name(kGone, "-1-1.tmp")).c_str(), 0755), 0);
    ASSERT_EQ(symlink("/etc/hostname", dir.File(name(kGone, "-1-2.tmp")).c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_TRUE(fizztest::WriteFileBytes(dir.File(name(kGone, "-1-3.tmp")), "theirs"));
        ASSERT_EQ(lchown(dir.File(name(kGone, "-1-3.tmp")).c_str(), 1234, 1234), 0);
    }

    RemoveStaleTempFiles(dir.Path());
    // Existing and removed must be opposites, hence the comparison for not equal.
    for (const auto& c : cases)
        EXPECT_NE(std::filesystem::exists(dir.File(c.leaf)), c.removed) << c.leaf;
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(name(kGone, "-1-1.tmp"))));
    // is_symlink looks at the link itself, whereas exists would follow it and depend on whether
    // the target is there.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(name(kGone, "-1-2.tmp"))));
    if (geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::exists(dir.File(name(kGone, "-1-3.tmp"))));
    }
}

}  // namespace
}  // namespace platform
