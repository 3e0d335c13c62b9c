// SPDX-License-Identifier: MIT
// game_paths_test.cpp: which folder the game's bare file names land in, and the installed data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/host/game_paths.h"
#include "support/run_fizzlark.h"

namespace {

using platform::GamePaths;

// Checks how a bare file name becomes a path, one step at a time: choosing the default game
// directory, finding the installed data from the program's own path, mapping a name through a
// GamePaths pair, and making the directory. The environment values are passed in as arguments, so
// no test has to change the process's environment. The later tests build real folders in a
// temporary directory, because the answers depend on what exists there.
TEST(GamePaths, DefaultGameDirectory) {
    // An XDG value counts only if it is absolute; unset, empty or relative, it gives way to
    // .local/share under the home folder. A slash at its end is not doubled. If the home folder is
    // unset or relative as well, the result is empty, which means there is no default directory.
    const struct {
        bool headless;
        const char* xdg;
        const char* home;
        std::string expect;
    } cases[] = {
        {true, "/x/data", "/home/p", "."},  // tests never reach a player's scores
        {false, "/x/data", "/home/p", "/x/data/fizzlark"},
        {false, "/x/data/", "/home/p", "/x/data/fizzlark"},
        {false, nullptr, "/home/p", "/home/p/.local/share/fizzlark"},
        {false, "", "/home/p", "/home/p/.local/share/fizzlark"},
        {false, "relative/data", "/home/p", "/home/p/.local/share/fizzlark"},
        {false, nullptr, nullptr, ""},
        {false, nullptr, "not/absolute", ""},
    };
    for (const auto& c : cases) {
        // A null pointer means the variable is unset, and it must not be streamed as a C string,
        // so the message puts a word in its place.
        EXPECT_EQ(platform::DefaultGameDirectory(c.headless, c.xdg, c.home), c.expect)
            << c.headless << " " << (c.xdg ? c.xdg : "(unset)") << " "
            << (c.home ? c.home : "(unset)");
    }
}

TEST(GamePaths, InstalledDataOnlyBesideABinFolder) {
    fizztest::TempDir dir;
    // mkdir makes one level at a time, so each parent stands in the list before its children.
    for (const char* folder :
         {"/usr", "/usr/bin", "/usr/share", "/usr/share/fizzlark", "/build", "/build/release",
          "/build/share", "/build/share/fizzlark", "/bare", "/bare/bin"}) {
        ASSERT_EQ(mkdir(dir.File(folder).c_str(), 0755), 0) << folder;
    }
    // The answer is built as text from the program's folder, so the ".." stays in it and the
    // comparison expects it there.
    EXPECT_EQ(platform::InstalledDataDirectory(dir.File("/usr/bin/fizzlark")),
              dir.File("/usr/bin/../share/fizzlark"));
    EXPECT_EQ(platform::InstalledDataDirectory(dir.File("/build/release/fizzlark")), "")
        << "a build tree has no installed data, even with a share folder next to it";
    EXPECT_EQ(platform::InstalledDataDirectory(dir.File("/bare/bin/fizzlark")), "")
        << "a bin folder without the data beside it";
    EXPECT_EQ(platform::InstalledDataDirectory(""), "");
}

TEST(GamePaths, BareNamesGoToTheGameDirectoryAndReadsFallBackToTheInstalledData) {
    fizztest::TempDir dir;
    ASSERT_EQ(mkdir(dir.File("game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("data").c_str(), 0755), 0);
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("game/own.002"), "mine"));
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("data/own.002"), "shipped"));
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("data/shipped.003"), "shipped"));
    // The same name is a folder in the game directory and a file in the data directory; a check
    // for mere existence would pick the folder and the read would fail.
    ASSERT_EQ(mkdir(dir.File("game/folder.003").c_str(), 0755), 0);
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("data/folder.003"), "shipped"));
    const GamePaths installed{dir.File("game"), dir.File("data")};
    const GamePaths buildTree{dir.File("game"), ""};
    // Only bare names are moved: one with a slash in it, absolute or relative, comes back
    // unchanged. With an empty dataDir there is nothing to fall back to, so the build tree gets
    // the game path for shipped.003 even when reading.
    const struct {
        const GamePaths* paths;
        std::string name;
        bool reading;
        std::string expect;
    } cases[] = {
        {&installed, "own.002", true, dir.File("game/own.002")},  // the player's copy wins
        {&installed, "shipped.003", true, dir.File("data/shipped.003")},
        {&installed, "shipped.003", false, dir.File("game/shipped.003")},  // writes stay home
        {&installed, "scores.001", true,
         dir.File("game/scores.001")},  // missing: where it would be
        {&installed, "folder.003", true, dir.File("data/folder.003")},  // a folder is no file
        {&buildTree, "shipped.003", true, dir.File("game/shipped.003")},
        {&installed, "/abs/file", true, "/abs/file"},
        {&installed, "sub/file", false, "sub/file"},
        {&installed, "", false, ""},  // no name is no file, not the folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::GameFilePath(*c.paths, c.name, c.reading), c.expect)
            << c.name << (c.reading ? " read" : " write")
            << (c.paths->dataDir.empty() ? " build tree" : "");
    }
}

TEST(GamePaths, SetUpMakesTheGameDirectoryAndNamesWhatStopsIt) {
    fizztest::TempDir dir;
    // Not even "a" exists yet, so all three levels have to be made. A folder given by the caller
    // is used as it stands, with no "fizzlark" added to it.
    const platform::Result<GamePaths> paths = platform::SetUpGamePaths(false, dir.File("a/b/c"));
    ASSERT_TRUE(paths) << paths.error().message;
    EXPECT_EQ(paths->gameDir, dir.File("a/b/c"));
    struct stat st {};
    EXPECT_EQ(stat(dir.File("a/b/c").c_str(), &st), 0);

    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("file"), "x"));
    // The first name is taken by a regular file, and the second would need a folder beneath that
    // file. Both must come back as an error value with a code and the full path in its message.
    for (const std::string& bad : {dir.File("file"), dir.File("file/below")}) {
        const platform::Result<GamePaths> refused = platform::SetUpGamePaths(false, bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_NE(refused.error().code, 0) << bad;
        EXPECT_NE(refused.error().message.find(bad), std::string::npos) << refused.error().message;
    }
}

}  // namespace
