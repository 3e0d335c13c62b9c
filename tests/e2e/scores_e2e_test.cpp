// SPDX-License-Identifier: MIT
// After a game end to end: the name entry, the save, the prompt and its keys, the speed keys.
#include "e2e.h"
#include "support/build_features.h"

namespace e2e {
namespace {

// Seed 1 eats its first pill straight ahead and hits the wall with 50 dots: a score of 30.
constexpr std::uint64_t kScoringSeed = 1;
constexpr int kNameEntryMs = 6000;  // the name screen has faded in by then

std::string Tap(int t, const std::string& key) {
    return std::to_string(t) + " down " + key + "\n" + std::to_string(t + 40) + " up " + key + "\n";
}

std::string Shifted(int t, const std::string& shift, const std::string& key) {
    return std::to_string(t) + " down " + shift + "\n" + Tap(t + 10, key) + std::to_string(t + 60) +
           " up " + shift + "\n";
}

game::ScoreEntry EntryOf(const std::string& file, int place, int speed) {
    game::TopTenTable t;
    const std::string bytes = fizztest::ReadFileBytes(file);
    std::copy(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 1500),
              t.bytes.begin());
    return game::GetEntry(t, place, speed);
}

std::string NameOf(const game::ScoreEntry& e) {
    return std::string(e.Name.begin(), e.Name.begin() + std::min<int>(e.NameLength, 12));
}

// The prompt screen the game should show for a score file and a speed.
void DrawExpectedPrompt(Expected& ex, const std::string& scoreFile, std::uint8_t speed) {
    const std::string bytes = fizztest::ReadFileBytes(scoreFile);
    std::copy(bytes.begin(), bytes.begin() + 1500, ex->topTen.bytes.begin());
    ex->GameSpeed = speed;
    game::DrawPromptScreen(*ex);
}

TEST(ScoresEndToEnd, TypedNameIsSavedAndListed) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    int t = kNameEntryMs;
    std::string script = "0 down Up\n";
    script += Shifted(t, "LShift", "J");
    for (const char* k : {"O", "H", "N", "Backspace"}) script += Tap(t += 100, k);
    script += Shifted(t += 100, "LShift", "1");  // !
    script += Shifted(t += 100, "RShift", "A");  // the right Shift does nothing here
    script += Shifted(t += 100, "LShift", "2");  // digits stay digits
    for (const char* k : {"B", "C", "D", "E", "F", "G", "H"}) script += Tap(t += 100, k);
    script += Tap(t += 200, "Enter");
    script += std::to_string(t + 1500) + " snap prompt\n" + std::to_string(t + 1600) + " down N\n";
    const RunResult r =
        RunFizzlark(Args(kScoringSeed, {"--snapshot-dir=" + dir.Path()}), script, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;

    const game::ScoreEntry e = EntryOf(dir.File("fizzlark.001"), 0, 2);
    EXPECT_EQ(NameOf(e), "Joh!a2bcdeh");  // 11 characters: the last ones typed replace the 11th
    EXPECT_EQ(e.Score, 30);
    const std::string file = fizztest::ReadFileBytes(dir.File("fizzlark.001"));
    ASSERT_EQ(file.size(), 1500u);
    for (std::size_t i = 0; i < 1500; ++i) {
        if (i >= 30 && i < 45) continue;  // only speed 3's first place changed
        ASSERT_EQ(file[i], 0) << i;
    }

    const IndexedPng png = ReadIndexedPng(dir.File("prompt.png"));
    ASSERT_TRUE(png.ok) << png.error;
    Expected ex(kScoringSeed);
    DrawExpectedPrompt(ex, dir.File("fizzlark.001"), 2);
    EXPECT_EQ(CountDifferences(png, ex.Vram()), 0);
}

// Wherever in a pass of the entry loop the two keys go down, the program leaves without a save.
TEST(ScoresEndToEnd, AltXDuringNameEntrySavesNothing) {
    for (const char* offset : {".000", ".007", ".019", ".031", ".043"}) {
        TempDir dir;
        const std::string t = std::to_string(kNameEntryMs + 100) + offset;
        const std::string script =
            "0 down Up\n" + Tap(kNameEntryMs, "A") + t + " down Alt\n" + t + " down X\n";
        const RunResult r = RunFizzlark(Args(kScoringSeed), script, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << offset << ": " << r.stderrText;
        EXPECT_TRUE(HasFarewell(r.stdoutText)) << offset;
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), std::string(1500, '\0'))
            << offset;
    }
}

TEST(ScoresEndToEnd, EnterHeldFromTheNameEntryStartsANewGame) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const int t = kNameEntryMs;
    const std::string script = "0 down Up\n" + std::to_string(t) + " up Up\n" + std::to_string(t) +
                               " down Enter\n" + Snap(t + 2500, "again") + AltX(t + 2600);
    const RunResult r =
        RunFizzlark(Args(kScoringSeed, {"--snapshot-dir=" + dir.Path()}), script, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const game::ScoreEntry e = EntryOf(dir.File("fizzlark.001"), 0, 2);
    EXPECT_EQ(e.NameLength, 0);  // an empty name is a name
    EXPECT_EQ(e.Score, 30);
    const IndexedPng png = ReadIndexedPng(dir.File("again.png"));
    ASSERT_TRUE(png.ok);
    // The next game's start screen: the prompt line at the top over the playfield.
    EXPECT_EQ(DifferencesFromGolden(dir.File("again.png"), "start_screen_again", 0, 0, 320, 20), 0);
}

TEST(ScoresEndToEnd, PromptKeys) {
    FIZZ_SKIP_WITHOUT_PNG();
    // A score file with lists for speeds 3 and 5.
    std::string scores(1500, '\0');
    auto put = [&scores](int place, int speed, const std::string& name, int score) {
        const std::size_t o = game::EntryOffset(place, speed);
        scores[o] = static_cast<char>(name.size());
        std::copy(name.begin(), name.end(), scores.begin() + static_cast<std::ptrdiff_t>(o + 1));
        scores[o + 13] = static_cast<char>(score & 0xFF);
        scores[o + 14] = static_cast<char>(score >> 8);
    };
    put(0, 2, "three", 77);
    put(0, 4, "fivefivefive", 12345);
    put(1, 4, "second", 500);
    // The score file is there, so the start-up waits one second less; Esc cancels the start and
    // is up again before the prompt has faded in.
    const int start = kStartScreenMs - 1000, prompt = start + 1200;
    struct Case {
        const char* name;
        std::string keys;
        int exitCode;
    };
    const Case cases[] = {
        {"4 shows speed 5",
         Tap(prompt, "4") + std::to_string(prompt + 200) + " snap p\n" +
             std::to_string(prompt + 300) + " down N\n",
         0},
        {"Y and N together",
         std::to_string(prompt) + " down Y\n" + std::to_string(prompt) + " down N\n" +
             std::to_string(prompt + 500) + " snap p\n",
         0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fizztest::WriteFileBytes(dir.File("fizzlark.001"), scores);
        const std::string script =
            "0 down Esc\n" + std::to_string(start + 60) + " up Esc\n" + c.keys;
        const RunResult r =
            RunFizzlark(Args(9, {"--snapshot-dir=" + dir.Path()}), script, dir.Path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.stderrText;
        EXPECT_TRUE(HasFarewell(r.stdoutText)) << c.name;
        const IndexedPng png = ReadIndexedPng(dir.File("p.png"));
        ASSERT_TRUE(png.ok) << c.name;
        if (std::string(c.name) == "4 shows speed 5") {
            Expected ex(9);
            DrawExpectedPrompt(ex, dir.File("fizzlark.001"), 4);
            EXPECT_EQ(CountDifferences(png, ex.Vram()), 0);
        } else {
            // No fades out and leaves: by then the farewell is fading in on the text screen.
            EXPECT_EQ(png.width, 640) << "Y and N together must not start a game";
        }
        EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), scores) << c.name;
    }
}

TEST(ScoresEndToEnd, DigitOnTheStartScreenSetsLabelAndFrameDelay) {
    FIZZ_SKIP_WITHOUT_PNG();
    TempDir dir;
    const std::string script = Tap(kStartScreenMs, "5") + Snap(kStartScreenMs + 100, "label") +
                               std::to_string(kStartScreenMs + 200) + " down Up\n" +
                               Snap(kStartScreenMs + 300, "play") + AltX(kStartScreenMs + 400);
    const RunResult r = RunFizzlark(Args(5, {"--snapshot-dir=" + dir.Path()}), script, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const IndexedPng label = ReadIndexedPng(dir.File("label.png")),
                     play = ReadIndexedPng(dir.File("play.png"));
    ASSERT_TRUE(label.ok && play.ok);
    Expected ex(5);
    // Rows 183 and 184 keep the old label's top; the rest of the label is the new one.
    EXPECT_EQ(DifferencesFromGolden(dir.File("label.png"), "start_screen_speed6", 0, 185, 320, 199),
              0);
    // 100 ms at 10 ms a frame is about 10 frames, not the 25 of the default speed.
    const int frame = MatchFrame(play, ex, 60);
    EXPECT_GE(frame, 9);
    EXPECT_LE(frame, 11);
}

TEST(ScoresEndToEnd, ShortScoreFileStopsAtTheEndOfTheFirstGame) {
    TempDir dir;
    fizztest::WriteFileBytes(dir.File("fizzlark.001"), std::string(1499, '\0'));
    const RunResult r = RunFizzlark(Args(2), "0 down Esc\n", dir.Path());
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_NE(r.stderrText.find("100"), std::string::npos);
    EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << "one line: " << r.stderrText;
    EXPECT_FALSE(HasFarewell(r.stdoutText));
}

}  // namespace
}  // namespace e2e
