// SPDX-License-Identifier: MIT
// The start-up on the console, the command-line word, the memory test and the start-up picture.
#include <sys/stat.h>

#include "e2e.h"
#include "support/build_features.h"

#include "image/pcx.h"

namespace e2e {
namespace {

const std::string kBanner = "  \xE2\x96\xA0 Fizzlark v.1.31";

std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(StartupEndToEnd, LinesWithAllFilesPresent) {
    TempDir dir;
    CopyData(dir, "fizzlark.002");
    CopyData(dir, "fizzlark.003");
    fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(1500, '\0'));
    const RunResult r = RunFizzlark(Args(1), "0 down Esc\n0 down Space\n", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string expect =
        Lines({"", "Memory...enough", "Top 10 data...found.", "Images...found.", "Font...found.",
               "Initializing CD-ROM drive(s)..."});
    ASSERT_GT(r.stdoutText.size(), 241u);
    EXPECT_EQ(r.stdoutText.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(r.stdoutText.substr(r.stdoutText.find('\n') + 1, expect.size()), expect);
}

TEST(StartupEndToEnd, AllFilesMissingWaitThreeSecondsAndCreateTheScoreFile) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    // Snaps apply where the program next waits, so each shows where a one-second wait ended.
    const RunResult r =
        RunFizzlark(Args(1, {"--snapshot-dir=" + dir.Path()}),
                    "0 down Esc\n999 snap a\n1001 snap b\n1999 snap c\n2001 snap d\n", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string expect =
        Lines({"", "Memory...enough", "Top 10 data...not found. New created.",
               "Images...Image(s) not found. Will be skipped.",
               "Font...Font not found. Using system font.", "Initializing CD-ROM drive(s)..."});
    EXPECT_EQ(r.stdoutText.substr(r.stdoutText.find('\n') + 1, expect.size()), expect);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), std::string(1500, '\0'));
    auto rowHasText = [](const IndexedPng& png, int row) {
        for (int y = row * 16; y < row * 16 + 16; ++y)
            for (int x = 0; x < 640; ++x)
                if (png.At(x, y) != 0) return true;
        return false;
    };
    const IndexedPng a = ReadIndexedPng(dir.File("a.png")), b = ReadIndexedPng(dir.File("b.png")),
                     c = ReadIndexedPng(dir.File("c.png")), d = ReadIndexedPng(dir.File("d.png"));
    ASSERT_TRUE(a.ok && b.ok && c.ok && d.ok);
    ASSERT_EQ(a.width, 640);
    // Rows: 0 banner, 1 empty, 2 memory, 3 scores, 4 images, 5 font, 6 CD.
    EXPECT_TRUE(rowHasText(a, 4));  // at 1 s the first wait is over, the second begins
    EXPECT_FALSE(rowHasText(a, 5));
    EXPECT_TRUE(rowHasText(b, 5));  // at 2 s the second is over
    EXPECT_FALSE(rowHasText(b, 6));
    EXPECT_EQ(c.indices, b.indices);
    EXPECT_EQ(d.width, 320);  // the third ends at 3 s, in graphics mode
}

TEST(StartupEndToEnd, MemoryTestAt200Kilobytes) {
    struct Case {
        const char* bytes;
        int exitCode;
    };
    for (const Case c : {Case{"204800", 0}, Case{"204799", 1}}) {
        TempDir dir;
        const RunResult r = RunFizzlark(Args(1, {std::string("--free-memory=") + c.bytes}),
                                        "0 down Esc\n", dir.Path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.bytes << ": " << r.stderrText;
        const bool refused =
            r.stdoutText.find(
                "Memory...not enough. This game needs least 300 KB free conventional memory.\n") !=
            std::string::npos;
        EXPECT_EQ(refused, c.exitCode == 1) << r.stdoutText;
        EXPECT_EQ(r.stdoutText.find("Top 10 data") != std::string::npos, c.exitCode == 0);
    }
}

TEST(StartupEndToEnd, CommandLineWord) {
    struct Case {
        std::vector<std::string> words;
        bool aargh;
    };
    const Case cases[] = {
        {{"aargh!"}, true},       {{"Aargh!"}, true},   {{"AARGH!"}, true},
        {{"AARGH"}, false},       {{"AARGH!!"}, false}, {{"aargh!xxxxxxxxxx"}, false},
        {{"x", "aargh!"}, false}, {{}, false},          {{"--", "aargh!"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = Args(1);
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult r = RunFizzlark(args, "0 down Esc\n", dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.stdoutText.find("Aargh!-mode activated\n") != std::string::npos, c.aargh)
            << (c.words.empty() ? "" : c.words.back());
    }
}

TEST(StartupEndToEnd, PictureShowsItsPixelsAndPalette) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    CopyData(dir, "fizzlark.002");
    // Two waits (scores, font) then the picture's fade-in of 325 ms: it is fully in by 2.4 s.
    const RunResult r = RunFizzlark(Args(1, {"--snapshot-dir=" + dir.Path()}),
                                    Snap(2500, "picture") + AltX(3000), dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(HasFarewell(r.stdoutText));
    const IndexedPng png = ReadIndexedPng(dir.File("picture.png"));
    ASSERT_TRUE(png.ok) << png.error;
    platform::Options o;
    o.headless = true;
    auto m = platform::CreateHeadlessMachine(o).value();
    std::vector<std::uint8_t> screen(64000);
    ASSERT_EQ(image::LoadPicture(*m, dir.File("fizzlark.002"), screen.data()), 0);
    EXPECT_EQ(png.indices, screen);
    for (int i = 0; i < 256; ++i) {
        const platform::Rgb c = m->GetDac(static_cast<std::uint8_t>(i));
        ASSERT_EQ(png.palette[static_cast<std::size_t>(i)],
                  (std::array<std::uint8_t, 3>{fizztest::Dac8(c.r), fizztest::Dac8(c.g),
                                               fizztest::Dac8(c.b)}))
            << i;
    }
}

TEST(StartupEndToEnd, SpaceHeldSkipsTheWait) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    CopyData(dir, "fizzlark.002");
    fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(1500, '\0'));
    fizztest::WriteFileBytes(
        dir.File("fizzlark.003"),
        fizztest::ReadFileBytes(std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.003"));
    // No start-up waits; the picture fades in (325 ms) and out (320 ms) at once, then the
    // playfield fades in: the start screen is up well before a 3-second wait could end.
    const RunResult r = RunFizzlark(Args(1, {"--snapshot-dir=" + dir.Path()}),
                                    "0 down Space\n1200 snap start\n1300 down Esc\n", dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng png = ReadIndexedPng(dir.File("start.png"));
    ASSERT_TRUE(png.ok);
    // The playfield drawn with the game's font, and the start marker.
    EXPECT_EQ(
        DifferencesFromGolden(dir.File("start.png"), "start_screen_font_seed1", 0, 25, 320, 180),
        0);
}

// A picture that is there but cannot be read: the error's number, text and path.
TEST(StartupEndToEnd, UnreadablePictureEndsWithItsErrorNumber) {
    FIZZ_SKIP_WITHOUT_PRELOAD();
    TempDir dir;
    ASSERT_TRUE(fizztest::WriteFileBytes(dir.File("fizzlark.002"), std::string(4000, '\x0a')));
    const RunResult r = RunFizzlark(Args(1), "0 down Esc\n", dir.Path(),
                                    {"LD_PRELOAD=" FIZZ_SHIM, "FIZZ_FAULT=read:1:5:fizzlark.002"});
    EXPECT_EQ(r.exitCode, EIO) << r.stderrText;
    EXPECT_NE(
        r.stderrText.find("Fatal error 5 (Input/output error) on " + dir.File("fizzlark.002")),
        std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(HasFarewell(r.stdoutText));
}

// What is not a regular file is no picture or font, as a folder was none to DOS: skipped, with
// a line saying why; a FIFO does not hang the start.
TEST(StartupEndToEnd, PictureOrFontThatIsNoFileIsSkippedAndNamed) {
    for (const char* name : {"fizzlark.002", "fizzlark.003"}) {
        for (bool fifo : {false, true}) {
            TempDir dir;
            if (fifo) {
                ASSERT_EQ(::mkfifo(dir.File(name).c_str(), 0644), 0);
            } else {
                std::filesystem::create_directory(dir.File(name));
            }
            const RunResult r =
                RunFizzlark(Args(1), "0 down Esc\n2000 down Alt\n2000 down X\n", dir.Path());
            EXPECT_EQ(r.exitCode, 0) << name << r.stderrText;
            const std::string why =
                fifo ? ": not a regular file; not used" : ": Is a directory; not used";
            EXPECT_NE(r.stderrText.find(dir.File(name) + why), std::string::npos) << r.stderrText;
            EXPECT_NE(r.stdoutText.find(std::string(name) == "fizzlark.002" ? "Image(s) not found"
                                                                            : "Font not found"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace e2e
