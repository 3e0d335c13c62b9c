// SPDX-License-Identifier: MIT
// e2e/cd_e2e_test.cpp: the game's music end to end: the real binary, its CD log and its audio.
#include <gtest/gtest.h>

#include "support/cd_test_support.h"
#include "support/run_fizzlark.h"

namespace {

using fizztest::RunFizzlark;
using fizztest::RunResult;

// The survey fills entries 0 to 258 of the log, so this count is also the index of the first call
// made after it.
constexpr std::size_t kSurveyLines = 259;  // AX=1500 and 258 device requests
// In sectors of 588 stereo frames: a play from sector 0 to here is 400 x 588 = 235,200 frames,
// about 5.3 s at the CD rate of 75 sectors a second.
constexpr int kLeadOut = 400;              // of the bin test disc

// One line of the CD log, reduced to what it asked.
struct Call {
    std::string ax;
    // Stays -1 on a line without REQ=, so such a line matches none of the command numbers tested
    // below.
    int command = -1;                    // device requests only
    int block = -1;                      // IOCTL control code
    // Zero on lines that are not plays, but 0 is also a real start sector: check for command 132
    // before trusting it.
    std::uint32_t start = 0, count = 0;  // PLAY AUDIO
};

// `byte` counts bytes, each two hex digits wide. The loop goes from the highest byte down:
// "90010000" at byte 0 yields 00, 00, 01, 90, which is 0x190 = 400.
std::uint32_t HexLe32(const std::string& hex, std::size_t byte) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint32_t>(std::stoul(
                         hex.substr(2 * (byte + static_cast<std::size_t>(i)), 2), nullptr, 16));
    return v;
}

// Makes one Call per line in the log's order, so an index into the result is a line number.
// ExpectSurvey and Shape depend on that. Fields are cut at fixed offsets, so a change to the log's
// format has to be followed here.
std::vector<Call> ReadCalls(const std::string& path) {
    std::vector<Call> calls;
    for (const std::string& line : cdtest::ReadLines(path)) {
        Call c;
        c.ax = line.substr(3, 4);
        const std::size_t req = line.find("REQ=");
        if (req != std::string::npos) {
            // The packet runs to the next space. If it ends the line, find gives npos, the length
            // becomes huge and substr cuts it at the end of the string.
            const std::string packet = line.substr(req + 4, line.find(' ', req) - req - 4);
            // Byte 2 of the packet, so hex digits 4 and 5: "84" becomes 132, the number the tests
            // compare with.
            c.command = std::stoi(packet.substr(4, 2), nullptr, 16);
            if (c.command == 132) {
                c.start = HexLe32(packet, 14);
                c.count = HexLe32(packet, 18);
            }
            const std::size_t buf = line.find("BUF=");
            // Just the first byte of the buffer, which for command 12 tells the control codes
            // apart.
            if (buf != std::string::npos) c.block = std::stoi(line.substr(buf + 4, 2), nullptr, 16);
        }
        calls.push_back(c);
    }
    return calls;
}

// "P" for a play, "S" for a stop, "T" for a tray close, "." for anything else.
std::string Shape(const std::vector<Call>& calls, std::size_t from) {
    std::string shape;
    // Each call from `from` on gives exactly one character, so a match with "PSS" also proves that
    // no other request came before, between or after these. Command 12 is a tray close only with
    // block 5; with another block it shows as a dot.
    for (std::size_t i = from; i < calls.size(); ++i)
        shape += calls[i].command == 132                         ? 'P'
                 : calls[i].command == 133                       ? 'S'
                 : calls[i].command == 12 && calls[i].block == 5 ? 'T'
                                                                 : '.';
    return shape;
}

// Returns void because ASSERT_ macros need it; a failed one leaves this helper, not the test that
// called it. The size is checked with GE, as the game's own calls follow the survey in the same
// log.
void ExpectSurvey(const std::vector<Call>& calls) {
    ASSERT_GE(calls.size(), kSurveyLines);
    EXPECT_EQ(calls[0].ax, "1500");
    for (std::size_t i = 1; i < kSurveyLines; ++i) {
        ASSERT_EQ(calls[i].ax, "1510") << i;
        ASSERT_TRUE(calls[i].command == 3 || calls[i].command == 12) << i;
    }
}

// Either channel being non-zero counts as sound. With nothing but silence left the result is
// wav.frames(), and the tests compare with that to say "silent to the end".
std::size_t FirstSound(const cdtest::Wav& wav, std::size_t from) {
    while (from < wav.frames() && wav.left(from) == 0 && wav.right(from) == 0) ++from;
    return from;
}

// How many frames from `from` are the bin disc's sectors from `sector` on, frame by frame.
std::size_t PlayedFrames(const cdtest::Wav& wav, std::size_t from, std::uint32_t sector) {
    std::size_t i = 0;
    for (; from + i < wav.frames(); ++i) {
        // Frame i of the play lies in sector s at position j, and the disc holds s + 1 on the left
        // and -(j + 1) on the right. From sector 150, frame 600 is s = 151, j = 12, so 152 and
        // -13. Neither value is ever 0, so FirstSound can't mistake disc audio for silence.
        const auto s = static_cast<int>(sector + i / 588), j = static_cast<int>(i % 588);
        if (s >= kLeadOut || wav.left(from + i) != s + 1 || wav.right(from + i) != -(j + 1)) break;
    }
    return i;
}

// GoogleTest builds a new fixture for each test, so tests share no files. Runs within one test do
// share the log and WAV paths, so read both before the next Run.
class CdEndToEnd : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers below use it, and members are built in the
    // order they are declared.
    cdtest::TempDir dir;
    std::string disc = cdtest::MakeTestDisc(dir, "bin");
    std::string log = dir / "cd.log";
    std::string wavPath = dir / "out.wav";

    RunResult Run(std::uint64_t seed, const std::string& script,
                  std::vector<std::string> more = {}) {
        // The time limit ends a run whose script fails to leave the game. Such a run exits with
        // 124, so the checks for exit code 0 catch it.
        std::vector<std::string> args = {"--seed=" + std::to_string(seed), "--vram-cost=0",
                                         "--max-time=30000", "--cd-log=" + log,
                                         "--audio-out=" + wavPath};
        // Added to the fixed options, not in place of them: a second --seed, for one, is refused
        // by the program.
        args.insert(args.end(), more.begin(), more.end());
        return RunFizzlark(args, script, dir.path().string());
    }
    RunResult RunWithDisc(std::uint64_t seed, const std::string& script,
                          std::vector<std::string> more = {}) {
        more.push_back("--cdrom=" + disc);
        return Run(seed, script, more);
    }
    // A score file is there: the start-up waits 2 s; Esc cancels the first game's start.
    void AtThePrompt() { fizztest::WriteFileBytes(dir / "fizzlark.001", std::string(1500, '\0')); }
};

// Esc has to be down when the 2 s start-up wait ends and is let go 460 ms later. Call AtThePrompt
// first: without a score file the wait is 3 s and Esc would be up too early.
constexpr const char* kToThePrompt = "0 down Esc\n2460 up Esc\n";

TEST_F(CdEndToEnd, MusicStartsAtStartUpAndRunsToTheLeadOut) {
    // Find a seed whose first track is track 1, so the play crosses both track boundaries.
    RunResult r;
    std::vector<Call> calls;
    // r and calls keep the last run, so the checks below see the seed that matched. If none of the
    // 19 did, the ASSERT on start 0 fails.
    for (std::uint64_t seed = 1; seed < 20; ++seed) {
        // The play starts at 3 s and needs about 5.3 s, so it is over near 8.3 s. Leaving at 9.5 s
        // records some time after the lead-out.
        r = RunWithDisc(seed, "9500 down Alt\n9510 down X\n");
        calls = ReadCalls(log);
        if (calls.size() > kSurveyLines && calls[kSurveyLines].command == 132 &&
            calls[kSurveyLines].start == 0)
            break;
    }
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    ExpectSurvey(calls);
    EXPECT_EQ(Shape(calls, kSurveyLines), "PSS") << "one play at start-up, two stops at exit";
    ASSERT_EQ(calls[kSurveyLines].start, 0u);
    EXPECT_EQ(calls[kSurveyLines].count, 400u) << "to the lead-out";
    // The console says nothing about the CD beyond the line before the survey.
    const std::string init = "Initializing CD-ROM drive(s)...\n";
    // The second search starts behind this line, because the line itself contains "CD".
    const std::size_t at = r.stdoutText.find(init);
    ASSERT_NE(at, std::string::npos) << r.stdoutText;
    EXPECT_EQ(r.stdoutText.find("CD", at + init.size()), std::string::npos) << r.stdoutText;

    const cdtest::Wav wav = cdtest::ReadWav(wavPath);
    const std::size_t start = FirstSound(wav, 0);
    // FrameAt takes microseconds. The check is exact: the music may not start even one frame early
    // or late.
    EXPECT_EQ(start, cdtest::FrameAt(3'000'000)) << "after the start-up checks' three seconds";
    cdtest::ExpectSectors(wav, start, 0, kLeadOut, wav.frames(), "the start-up play");
    EXPECT_GT(wav.frames(), start + kLeadOut * 588) << "the run went on past the lead-out";
}

TEST_F(CdEndToEnd, PAtThePromptStopsTwiceAndStartsOneNewTrack) {
    struct Case {
        const char* name;
        int heldMs;
    };
    for (const Case& c : {Case{"tapped", 100}, Case{"held", 1500}}) {
        AtThePrompt();
        // P goes up at 3800 or 5200, and N ends the run 300 ms after that.
        const int down = 3700, up = down + c.heldMs;
        const RunResult r = RunWithDisc(2, std::string(kToThePrompt) + std::to_string(down) +
                                               " down P\n" + std::to_string(up) + " up P\n" +
                                               std::to_string(up + 300) + " down N\n");
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.stderrText;
        const auto calls = ReadCalls(log);
        ExpectSurvey(calls);
        // Start-up play, two stops and a new play for P, two stops at exit. This fixes the second
        // play at index kSurveyLines + 3, which is read next.
        ASSERT_EQ(Shape(calls, kSurveyLines), "PSSPSS") << c.name;
        const std::uint32_t first = calls[kSurveyLines].start,
                            second = calls[kSurveyLines + 3].start;

        const cdtest::Wav wav = cdtest::ReadWav(wavPath);
        const std::size_t start = FirstSound(wav, 0);
        EXPECT_EQ(start, cdtest::FrameAt(2'000'000)) << c.name;
        // Counts up to where P cut the first track; the search for the second one starts there, so
        // the old track isn't taken for the new.
        const std::size_t played = PlayedFrames(wav, start, first);
        EXPECT_GT(played, 0u) << c.name;
        // The new play starts when P is seen, a few polls after it went down.
        const std::size_t again = FirstSound(wav, start + played);
        EXPECT_GE(again, cdtest::FrameAt(down * 1000ull)) << c.name;
        EXPECT_LE(again, cdtest::FrameAt(down * 1000ull + 20'000)) << c.name;
        const std::size_t then = PlayedFrames(wav, again, second);
        // 44 is just under the 44.1 frames in a millisecond. Held for 1500 ms, the track must
        // exceed 66,000 frames; N comes 300 ms after the release, which leaves room for the delay
        // in seeing P.
        EXPECT_GT(then, std::size_t(c.heldMs) * 44)
            << c.name << ": the new track goes on while P is held";
        EXPECT_EQ(FirstSound(wav, again + then), wav.frames())
            << c.name << ": silence after the exit's stops";
    }
}

TEST_F(CdEndToEnd, TrayOpenAtStartUpIsClosedAndNothingPlays) {
    AtThePrompt();
    const RunResult r =
        RunWithDisc(2, std::string(kToThePrompt) + "3700 down P\n3800 up P\n4100 down N\n",
                    {"--cdrom-door=open"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto calls = ReadCalls(log);
    ExpectSurvey(calls);
    // One tray close, two stops for P and two at exit, with no P for a play anywhere.
    EXPECT_EQ(Shape(calls, kSurveyLines), "TSSSS")
        << "the tray closes; P stops twice but plays nothing";
    const cdtest::Wav wav = cdtest::ReadWav(wavPath);
    // Shows that the recording reaches past the key press at 3.7 s, so the silence below covers
    // it.
    EXPECT_GT(wav.frames(), cdtest::FrameAt(4'000'000));
    EXPECT_EQ(FirstSound(wav, 0), wav.frames());
}

TEST_F(CdEndToEnd, ExitSendsTwoStopsWithoutADisc) {
    const RunResult r = Run(1, "0 down Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto calls = ReadCalls(log);
    // The same 259 calls are made when no drive is there to answer them.
    ExpectSurvey(calls);
    EXPECT_EQ(Shape(calls, kSurveyLines), "SS");
    const auto lines = cdtest::ReadLines(log);
    EXPECT_EQ(lines[0], "AX=1500 BX=0000 CX=0000 ES=0000") << "nothing answers";
    const cdtest::Wav wav = cdtest::ReadWav(wavPath);
    // An empty recording would pass the silence check below without proving anything.
    EXPECT_GT(wav.frames(), 0u);
    EXPECT_EQ(FirstSound(wav, 0), wav.frames());
}

TEST_F(CdEndToEnd, BadDiscImagesStopTheStartWithOneLine) {
    cdtest::WriteFile(dir / "bad.cue",
                      "FILE disc/disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:90\n");
    cdtest::WriteFile(dir / "lost.cue",
                      "FILE nowhere.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    struct Case {
        std::string cue, error;
    };
    const Case cases[] = {
        {dir / "bad.cue", "fizzlark: " + dir / "bad.cue" + ":3: bad time 00:00:90\n"},
        {dir / "lost.cue", "fizzlark: " + dir / "lost.cue" + ":1: cannot open " +
                               dir / "nowhere.bin" + ": No such file or directory\n"},
        {dir / "none.cue",
         "fizzlark: --cdrom=" + dir / "none.cue" + ": "},  // the rest is the option parser's
    };
    for (const Case& c : cases) {
        const RunResult r = Run(1, "0 down Esc\n", {"--cdrom=" + c.cue});
        EXPECT_EQ(r.exitCode, 64) << c.cue;
        // Compared as a prefix, so an entry may leave out the end of its message, as the one for
        // none.cue does.
        EXPECT_EQ(r.stderrText.substr(0, c.error.size()), c.error);
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_EQ(r.stdoutText, "");
    }
}

TEST_F(CdEndToEnd, VolumeScalesWhatIsHeardFromTheCommandLineOrTheSettingsFile) {
    const std::string script = "4000 down Alt\n4000 down X\n";
    AtThePrompt();  // every run finds the score file, so all start the music at the same time
    // The reference for all cases. They use the same seed and script, or the recordings could not
    // be compared sample by sample.
    ASSERT_EQ(RunWithDisc(1, script).exitCode, 0);
    const cdtest::Wav full = cdtest::ReadWav(wavPath);
    // If the reference were silent, every gain would seem right.
    ASSERT_LT(FirstSound(full, 0), full.frames()) << "the reference run plays";
    const std::string config = dir / "my.cfg";
    // The disc in the settings file is found from the file's folder.
    const std::string discInFolder = "bin/disc.cue";
    // Gain is the square of the volume: 50 gives 0.5 x 0.5 = 0.25. The third case shows the
    // command line winning over the file, the fourth that a bad line leaves the earlier volume = 0
    // in force.
    const struct {
        std::vector<std::string> args;
        std::string settings;
        double gain;
        std::string stderrText;
    } cases[] = {
        {{"--volume=50", "--cdrom=" + disc}, "", 0.25, ""},
        {{"--config=" + config}, "volume = 50\ncdrom = " + discInFolder + "\n", 0.25, ""},
        {{"--config=" + config, "--volume=100", "--cdrom=" + disc}, "volume = 0\n", 1.0, ""},
        {{"--config=" + config, "--cdrom=" + disc},
         "volume = 0\nvolume = loud\n",
         0.0,
         "fizzlark: " + config + ":2: volume = loud: not a whole number in 0..100 (ignored)\n"},
    };
    for (const auto& c : cases) {
        cdtest::WriteFile(config, c.settings);
        const RunResult r = Run(1, script, c.args);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.stderrText, c.stderrText);
        const cdtest::Wav heard = cdtest::ReadWav(wavPath);
        // The loop below uses one index for both recordings, so a difference in length has to stop
        // the test here.
        ASSERT_EQ(heard.samples.size(), full.samples.size()) << c.settings;
        // Mismatches are counted so that a failure is one message, not one for each sample.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < full.samples.size(); ++i) {
            // lround rounds halves away from zero: at gain 0.25 a sample of 10 must become 3, and
            // -10 must become -3.
            wrong += heard.samples[i] !=
                     static_cast<std::int16_t>(std::lround(full.samples[i] * c.gain));
        }
        EXPECT_EQ(wrong, 0u) << c.settings;
    }
}

TEST_F(CdEndToEnd, ABadDiscInTheSettingsFileIsAWarningNotARefusal) {
    const std::string config = dir / "my.cfg";
    cdtest::WriteFile(dir / "bad.cue",
                      "FILE disc/disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:90\n");
    for (const std::string cue : {"missing.cue", "bad.cue"}) {
        // The setting is the file's only line, hence the ":1:" expected in the warning.
        cdtest::WriteFile(config, "cdrom = " + cue + "\n");
        const RunResult r = Run(1, "4000 down Alt\n4000 down X\n", {"--config=" + config});
        // The same bad.cue given with --cdrom ends the program with 64; from the settings file it
        // costs only the disc.
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_NE(r.stderrText.find("playing without a disc"), std::string::npos) << r.stderrText;
        // Named by the settings file's line, not by an option the player did not give.
        EXPECT_EQ(r.stderrText.rfind("fizzlark: " + config + ":1: cdrom = " + cue + ": ", 0), 0u)
            << r.stderrText;
        EXPECT_EQ(r.stderrText.find("--cdrom"), std::string::npos) << r.stderrText;
        EXPECT_EQ(cdtest::ReadLines(log)[0], "AX=1500 BX=0000 CX=0000 ES=0000") << "no drive";
    }
}

}  // namespace
