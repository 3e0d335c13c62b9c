// SPDX-License-Identifier: MIT
// options_test.cpp: the command line: words, defaults, and the one-line refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/config/options.h"
#include "support/run_fizzlark.h"

namespace platform {
namespace {

// Builds a command line from a list of words, runs ParseOptions on it and compares the resulting
// fields, the leftover words and the set of options given. Parse puts the program name in front,
// so tests list only what a user would type. Good command lines are parsed in the test process.
// Bad ones end the process with code 64, so they run in a child whose error text is matched.
Options Parse(const std::vector<std::string>& words) {
    std::vector<std::string> args(1, "fizzlark");
    args.reserve(words.size() + 1);
    for (const std::string& w : words) args.push_back(w);
    // Pointers are taken only once args is complete. Growing the vector afterwards could move its
    // strings, and short ones keep their text inside the object, so the pointers would dangle. No
    // null pointer closes the array, so the count is its only bound.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, EveryOptionIsTakenOutAndTheWordsStay) {
    fizztest::TempDir dir;
    // The script and the disc image must exist, since an unreadable path is refused, but empty
    // files are enough here. The log and the WAV file are named without being created.
    fizztest::WriteFileBytes(dir.File("s.txt"), "");
    fizztest::WriteFileBytes(dir.File("d.cue"), "");
    const Options o =
        Parse({"--headless", "--seed=18446744073709551615", "x", "--script=" + dir.File("s.txt"),
               "--snapshot-dir=" + dir.Path(), "--max-time=1234", "--free-memory=204800",
               "--vram-cost=0", "--cdrom=" + dir.File("d.cue"), "--cdrom-door=open",
               "--cd-log=" + dir.File("log"), "--audio-out=" + dir.File("a.wav"), "--fullscreen",
               "--scale=3", "--no-aspect", "--no-vsync", "aargh!"});
    EXPECT_TRUE(o.headless);
    // The largest 64-bit value, 2^64 - 1; one more is refused in the death test below.
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.script, dir.File("s.txt"));
    EXPECT_EQ(o.snapshotDir, dir.Path());
    EXPECT_EQ(o.maxTimeMs, 1234u);
    EXPECT_EQ(o.freeMemory, 204800u);
    EXPECT_EQ(o.vramCostUs, 0u);
    EXPECT_EQ(o.cdrom, dir.File("d.cue"));
    EXPECT_TRUE(o.cdromDoorOpen);
    EXPECT_EQ(o.cdLog, dir.File("log"));
    EXPECT_EQ(o.audioOut, dir.File("a.wav"));
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.scale, 3u);
    EXPECT_FALSE(o.aspect);
    EXPECT_FALSE(o.vsync);
    // Words keep their order, although options stood between and around them.
    EXPECT_EQ(o.words, (std::vector<std::string>{"x", "aargh!"}));
}

// As getopt_long: "--opt value" is "--opt=value" for every option that needs a value.
TEST(Options, ARequiredValueMayBeTheNextArgument) {
    fizztest::TempDir dir;
    fizztest::WriteFileBytes(dir.File("game.replay"), "");
    const Options spaced =
        Parse({"--seed", "42", "--replay", dir.File("game.replay"), "--cdrom-door", "open",
               "--scale", "0", "--game-dir", dir.Path(), "aargh!", "--max-time", "5"});
    EXPECT_EQ(spaced.seed, 42u);
    EXPECT_EQ(spaced.replay, dir.File("game.replay"));
    EXPECT_TRUE(spaced.cdromDoorOpen);
    EXPECT_EQ(spaced.scale, 0u);
    // An option is recorded under its name without the dashes, also when its value came as a
    // separate argument.
    EXPECT_EQ(spaced.given.count("scale"), 1u);
    EXPECT_EQ(spaced.gameDir, dir.Path());
    EXPECT_EQ(spaced.maxTimeMs, 5u);
    EXPECT_EQ(spaced.words, (std::vector<std::string>{"aargh!"}));
    // The next argument is the value even when it looks like an option, as getopt takes it.
    EXPECT_EQ(Parse({"--cd-log", "--headless"}).cdLog, "--headless");
    // The word taken as the log's name is used up and does not switch on headless mode as well.
    EXPECT_FALSE(Parse({"--cd-log", "--headless"}).headless);
    // A flag never takes the next argument.
    EXPECT_EQ(Parse({"--fullscreen", "aargh!"}).words, (std::vector<std::string>{"aargh!"}));
}

TEST(Options, Defaults) {
    const Options windowed = Parse({});
    EXPECT_FALSE(windowed.headless);
    // No value at all, as distinct from a limit of 0: a windowed run has no time limit unless one
    // is given.
    EXPECT_FALSE(windowed.maxTimeMs.has_value());
    EXPECT_FALSE(windowed.seed.has_value());
    EXPECT_EQ(windowed.freeMemory, 600000u);
    EXPECT_EQ(windowed.vramCostUs, 4000u);
    EXPECT_EQ(windowed.snapshotDir, ".");
    // Headless mode alone brings in a limit of 600000 ms, ten minutes. It only shares its number
    // with the free memory default.
    EXPECT_EQ(Parse({"--headless"}).maxTimeMs, 600000u);
}

TEST(Options, ALoneDoubleDashEndsTheOptions) {
    // The first -- is dropped and ends option parsing. Everything after it is a word, even
    // --headless, a second -- and words with a leading dash that would otherwise be refused.
    const Options o = Parse({"--seed=7", "--", "--headless", "--", "aargh!", "-v", "-"});
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.words, (std::vector<std::string>{"--headless", "--", "aargh!", "-v", "-"}));
}

// The same value means the same on the command line as in the settings file.
TEST(Options, ScaleZeroIsTheLargestThatFitsAsInTheSettingsFile) {
    const Options o = Parse({"--scale=0"});
    // The value alone cannot show whether the user asked for 0, so the entry in given is checked
    // too.
    EXPECT_EQ(o.scale, 0u);
    EXPECT_EQ(o.given.count("scale"), 1u)
        << "given, so it wins over the file's scale and window size";
    // The top of the range; 17 is refused below.
    EXPECT_EQ(Parse({"--scale=16"}).scale, 16u);
}

TEST(OptionsDeathTest, BadCommandLinesGiveOneLineNamingTheOptionAndExit64) {
    fizztest::TempDir dir;
    // A plain file stands in for a directory in one case. The name "missing" is never created, so
    // those cases meet a path that does not exist.
    fizztest::WriteFileBytes(dir.File("file"), "x");
    // Asserted, because without the FIFO its cases would meet a missing path and test a different
    // refusal.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // Each pattern may match anywhere in the child's error output unless it begins with ^, which
    // also shows that nothing was printed before the message. The numeric cases sit just outside
    // their limits: 4194305 for a maximum of 4194304, 17 for 16, and 2^64 for the seed.
    const struct {
        std::vector<std::string> args;
        const char* stderrRegex;
    } cases[] = {
        {{"--no-such-option"}, "^fizzlark: unknown option --no-such-option"},
        // Whatever an argument holds, the message stays one line and sends no terminal controls.
        {{"--\x1b[2J\nfake"}, "^fizzlark: unknown option --\\?\\[2J\\?fake \\(see --help\\)\n$"},
        {{"--seed=1", "--seed=2"}, "--seed given more than once"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed="}, "--seed needs a value"},
        {{"--seed", ""}, "--seed needs a value: --seed=N or --seed N"},
        {{"--seed", "x7"}, "--seed=x7: not a whole number"},
        {{"--headless", "--scale"}, "--scale needs a value"},
        {{"--seed=12x"}, "--seed=12x: not a whole number"},
        {{"--seed=18446744073709551616"}, "--seed=18446744073709551616: not a whole number"},
        {{"--max-time=-1"}, "--max-time=-1: not a whole number"},
        {{"--free-memory=1e6"}, "--free-memory=1e6"},
        {{"--free-memory=4194305"}, "--free-memory=4194305: not a whole number in 0..4194304"},
        {{"--vram-cost=99999999999"}, "--vram-cost=99999999999"},
        {{"--scale=17"}, "--scale=17: not a whole number in 0..16"},
        // No word of the game begins with "-": such a word is a mistyped option, unless after --.
        {{"-v"},
         "^fizzlark: unknown option -v \\(see --help; a WORD that begins with - goes after "
         "--\\)\n$"},
        {{"-x"}, "^fizzlark: unknown option -x "},
        {{"-help"}, "^fizzlark: unknown option -help "},
        {{"-"}, "^fizzlark: unknown option - "},
        {{"aargh!", "-AARGH!"}, "^fizzlark: unknown option -AARGH! "},
        {{"--cdrom-door=closed"}, "--cdrom-door=closed"},
        {{"--snapshot-dir=" + dir.File("file")}, "--snapshot-dir=.*: not a directory"},
        {{"--snapshot-dir=" + dir.File("missing")}, "--snapshot-dir=.*missing"},
        {{"--script=" + dir.File("missing")}, "--script=.*missing: cannot be read"},
        {{"--script=" + dir.Path()}, "--script=.*is a directory"},
        {{"--cdrom=" + dir.File("missing.cue")}, "--cdrom=.*missing.cue: cannot be read"},
        // Neither blocks: a FIFO without a writer would hang the start, /dev/zero never ends.
        {{"--script=" + dir.File("fifo")}, "--script=.*fifo: is a device or FIFO, not a file"},
        {{"--cdrom=" + dir.File("fifo")}, "--cdrom=.*fifo: is a device or FIFO, not a file"},
        {{"--cdrom=/dev/zero"}, "--cdrom=/dev/zero: is a device or FIFO, not a file"},
        {{"--script=/dev/zero"}, "--script=/dev/zero: is a device or FIFO, not a file"},
        {{"--audio-out=a.wav"}, "--audio-out needs --headless"},
        {{"--aspect", "--no-aspect"}, "--aspect and --no-aspect cannot be used together"},
        {{"--no-vsync", "--vsync"}, "--vsync and --no-vsync cannot be used together"},
    };
    for (const auto& c : cases) {
        // Each case gets its own child, so one refusal does not end the loop; a command line that
        // was accepted would let Parse return and fail the case. The label shows only the first
        // argument, so cases that start alike, such as the two with --seed alone in front, need
        // the pattern to tell them apart.
        EXPECT_EXIT(Parse(c.args), ::testing::ExitedWithCode(64), c.stderrRegex) << c.args[0];
    }
}

}  // namespace
}  // namespace platform
