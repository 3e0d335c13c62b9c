// SPDX-License-Identifier: MIT
// game_dir_e2e_test.cpp: where the real binary keeps its scores and finds its picture and font.
#include <sys/stat.h>

#include <filesystem>

#include "e2e.h"
#include "support/build_features.h"

namespace e2e {
namespace {

// Ends in a slash, so file names are added to it directly.
const std::string kSource = std::string(FIZZ_SOURCE_DIR) + "/data/";

// True for folders as well as files. Any failure of stat counts as absent, not just a missing
// name.
bool Exists(const std::string& path) {
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The binary copied to root/<binFolder>/fizzlark, the shipped data to root/share/fizzlark.
std::string LayOut(const TempDir& root, const std::string& binFolder, bool withData) {
    namespace fs = std::filesystem;
    // Needs a fresh root for each call: copy_file throws if its target is already there.
    fs::create_directories(root.File(binFolder));
    const std::string binary = root.File(binFolder + "/fizzlark");
    fs::copy_file(FIZZ_BINARY, binary);
    if (withData) {
        // share lies beside the binary's folder, so from bin the data is at ../share/fizzlark.
        fs::create_directories(root.File("share/fizzlark"));
        for (const char* name : {"fizzlark.002", "fizzlark.003"}) {
            fs::copy_file(kSource + name, root.File(std::string("share/fizzlark/") + name));
        }
    }
    return binary;
}

TEST(GameDirectoryEndToEnd, ScoresGoToTheGameDirectoryAndPathsStayWhereTyped) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir work;
    // The snapshot folder has to be there before the run, as the program refuses one that doesn't
    // exist. The game directory is left for the program to make.
    ASSERT_EQ(mkdir(work.File("snaps").c_str(), 0755), 0);
    fizztest::WriteFileBytes(work.File("keys"), Snap(100, "shot") + AltX(200));
    // Every path is relative to the folder the program was started in; the game directory is
    // made, parents too, on the first run.
    const std::vector<std::string> args = {"--headless",    "--vram-cost=0",
                                           "--seed=1",      "--game-dir=saves/fizz",
                                           "--script=keys", "--snapshot-dir=snaps"};
    const RunResult first = fizztest::RunProgram(FIZZ_BINARY, args, work.Path(), {});
    ASSERT_EQ(first.exitCode, 0) << first.stderrText;
    EXPECT_NE(first.stdoutText.find("Top 10 data...not found. New created."), std::string::npos);
    EXPECT_EQ(fizztest::ReadFileBytes(work.File("saves/fizz/fizzlark.001")).size(), 1500u);
    // The scores followed --game-dir, while the snapshot checked next is found under the folder
    // the program was started in.
    EXPECT_FALSE(Exists(work.File("fizzlark.001")));
    EXPECT_TRUE(ReadIndexedPng(work.File("snaps/shot.png")).ok);

    // The player's own picture and font in the game directory are read from there.
    for (const char* name : {"fizzlark.002", "fizzlark.003"}) {
        fizztest::WriteFileBytes(work.File(std::string("saves/fizz/") + name),
                                 fizztest::ReadFileBytes(kSource + name));
    }
    // The same arguments again: what differs is the score file left by the first run and the two
    // files just copied in.
    const RunResult second = fizztest::RunProgram(FIZZ_BINARY, args, work.Path(), {});
    ASSERT_EQ(second.exitCode, 0) << second.stderrText;
    EXPECT_NE(second.stdoutText.find("Top 10 data...found.\n"), std::string::npos)
        << second.stdoutText;
    EXPECT_NE(second.stdoutText.find("Images...found.\n"), std::string::npos);
    EXPECT_NE(second.stdoutText.find("Font...found.\n"), std::string::npos);
}

TEST(GameDirectoryEndToEnd, AnInstalledBinaryFindsItsDataAndABuildTreeNever) {
    // Data is found only when both conditions hold: it was laid out, and the binary's folder is
    // named bin.
    const struct {
        std::string binFolder;
        bool withData;
        bool found;
    } cases[] = {
        {"bin", true, true},
        {"bin", false, false},
        {"release", true, false},  // beside a share folder, but not installed
    };
    for (const auto& c : cases) {
        // New folders for each case, or a score file from an earlier one would satisfy the check
        // below.
        TempDir root, home, elsewhere;
        const std::string binary = LayOut(root, c.binFolder, c.withData);
        // HOME points to an empty folder, so anything written there would show up in the last
        // check.
        const RunResult r = fizztest::RunProgram(
            binary, {"--headless", "--vram-cost=0", "--seed=1", "--max-time=5000"},
            elsewhere.Path(), {"HOME=" + home.Path(), "XDG_DATA_HOME"});
        // There is no script to leave the game, so reaching the time limit is the expected end.
        EXPECT_EQ(r.exitCode, 124) << r.stderrText;
        const std::string images = c.found ? "Images...found.\n" : "Images...Image(s) not found.";
        const std::string font = c.found ? "Font...found.\n" : "Font...Font not found.";
        EXPECT_NE(r.stdoutText.find(images), std::string::npos) << c.binFolder << "\n"
                                                                << r.stdoutText;
        EXPECT_NE(r.stdoutText.find(font), std::string::npos) << c.binFolder;
        // Headless: the scores stay in the current folder, the home is not touched.
        EXPECT_TRUE(Exists(elsewhere.File("fizzlark.001"))) << c.binFolder;
        EXPECT_TRUE(std::filesystem::is_empty(home.Path())) << c.binFolder;
    }
}

TEST(GameDirectoryEndToEnd, ThePlayersPictureWinsOverTheInstalledOne) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir root, game;
    const std::string binary = LayOut(root, "bin", true);
    // The same pixels under another palette (a PCX keeps its palette in the last 768 bytes).
    std::string picture = fizztest::ReadFileBytes(kSource + "fizzlark.002");
    // 768 palette bytes and the marker byte before them make 769. The check also keeps size() -
    // 768 from wrapping below zero.
    ASSERT_GT(picture.size(), 769u);
    for (std::size_t i = picture.size() - 768; i < picture.size(); ++i) {
        // Each byte is sure to change, as no whole number equals 255 minus itself: 0 becomes 255
        // and 200 becomes 55. The cast keeps bytes above 127 from being read as negative.
        picture[i] = static_cast<char>(255 - static_cast<unsigned char>(picture[i]));
    }
    // Shared by both runs; only the contents of the keys file change, to give each snapshot its
    // own name.
    const std::vector<std::string> args = {"--headless",
                                           "--vram-cost=0",
                                           "--seed=1",
                                           "--game-dir=" + game.Path(),
                                           "--snapshot-dir=" + game.Path(),
                                           "--script=" + game.File("keys")};
    fizztest::WriteFileBytes(game.File("keys"), Snap(2500, "installed") + AltX(3000));
    // Has to run before the player's picture is written, while the installed one is the only one
    // to be found.
    ASSERT_EQ(fizztest::RunProgram(binary, args, game.Path(), {}).exitCode, 0);
    fizztest::WriteFileBytes(game.File("fizzlark.002"), picture);
    fizztest::WriteFileBytes(game.File("keys"), Snap(2500, "own") + AltX(3000));
    ASSERT_EQ(fizztest::RunProgram(binary, args, game.Path(), {}).exitCode, 0);

    const IndexedPng installed = ReadIndexedPng(game.File("installed.png"));
    const IndexedPng own = ReadIndexedPng(game.File("own.png"));
    ASSERT_TRUE(installed.ok && own.ok);
    // Equal indices show that both runs drew the same pixels, so the palette alone tells which
    // file was read.
    EXPECT_EQ(installed.indices, own.indices);
    EXPECT_NE(installed.palette, own.palette);
}

TEST(GameDirectoryEndToEnd, AGameDirectoryThatCannotBeMadeIsRefused) {
    TempDir work;
    // A plain file stands where a parent folder would be needed, so the directory below it can't
    // be made.
    fizztest::WriteFileBytes(work.File("plain"), "x");
    const RunResult r = RunFizzlark({"--game-dir=plain/below"}, "", work.Path());
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.stderrText.rfind("fizzlark: --game-dir: game directory plain/below", 0), 0u)
        << r.stderrText;
    EXPECT_EQ(r.stdoutText, "");
}

}  // namespace
}  // namespace e2e
