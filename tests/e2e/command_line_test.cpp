// SPDX-License-Identifier: MIT
// command_line_test.cpp: the real binary's command line and harness refusals, run headless.
#include <gtest/gtest.h>

#include "support/run_fizzlark.h"

namespace {

// Counts line ends, so a last line without one is not counted. A result of 1 therefore means one
// line that is properly ended.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(CommandLine, VersionAndHelp) {
    fizztest::TempDir dir;
    const fizztest::RunResult version = fizztest::RunFizzlark({"--version"}, "", dir.Path());
    EXPECT_EQ(version.exitCode, 0);
    // The version macro must be a string literal, as the compiler joins it to the text on both
    // sides.
    EXPECT_EQ(version.stdoutText, "fizzlark " FIZZ_PROJECT_VERSION "\n");
    const fizztest::RunResult help = fizztest::RunFizzlark({"--help"}, "", dir.Path());
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--help", "--version", "--headless", "--seed=", "--script=", "--snapshot-dir=",
          "--max-time=", "--free-memory=", "--vram-cost=", "--cdrom=", "--cdrom-door=open",
          "--cd-log=", "--audio-out=", "--fullscreen", "--scale=", "--no-aspect", "--no-vsync"}) {
        EXPECT_NE(help.stdoutText.find(option), std::string::npos) << option;
    }
    // A game that starts leaves a score file of 1500 bytes here, so reading nothing shows that
    // neither option got that far.
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), "") << "nothing started";
}

TEST(CommandLine, HelpPutsThePlayersOptionsFirstAndShortHIsTheSame) {
    fizztest::TempDir dir;
    const fizztest::RunResult help = fizztest::RunFizzlark({"--help"}, "", dir.Path());
    // -h is help also where the game's words begin, but not after a lone --.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"--seed=1", "aargh!", "-h"}}) {
        const fizztest::RunResult shortHelp = fizztest::RunFizzlark(args, "", dir.Path());
        EXPECT_EQ(shortHelp.exitCode, 0);
        EXPECT_EQ(shortHelp.stdoutText, help.stdoutText);
    }
    const fizztest::RunResult word =
        fizztest::RunFizzlark({"--max-time=10", "--", "-h"}, "", dir.Path());
    // 124 is the time limit's exit code, so the game was running with -h as one of its words.
    // Printing the help would have given 0.
    EXPECT_EQ(word.exitCode, 124);

    const std::string& text = help.stdoutText;
    // The line break ties the match to a heading at the start of a line. Its position divides the
    // players' options from those for tests.
    const std::size_t testing = text.find("\nTesting");
    ASSERT_NE(testing, std::string::npos) << text;
    for (const char* option :
         {"--fullscreen", "--scale=", "--no-aspect", "--no-vsync", "--vsync",
          "--volume=", "--cdrom=", "--game-dir=", "--config=", "--record=", "--replay="}) {
        // The line break and two spaces find the option's own entry, not a mention of it in other
        // text. A missing option fails as well, because npos is larger than any position.
        EXPECT_LT(text.find(std::string("\n  ") + option), testing) << option << " is for players";
    }
    for (const char* option : {"--headless", "--seed=", "--script=", "--max-time=", "--vram-cost=",
                               "--cd-log=", "--audio-out="}) {
        const std::size_t at = text.find(std::string("\n  ") + option);
        // Here npos has to be ruled out by hand: as the largest value it would pass for a position
        // after the heading.
        EXPECT_TRUE(at != std::string::npos && at > testing) << option << " is for tests";
    }
    for (const char* part :
         {"Keys:", "Alt+X", "F11", "Files:", "fizzlark.001", "Exit codes:", "fizzlark(6)"}) {
        // Searching from the heading on also checks that these sections come after the testing
        // options.
        EXPECT_NE(text.find(part, testing), std::string::npos) << part;
    }
    // Every exit code the program has is named, as in fizzlark(6).
    const std::string exits = text.substr(text.find("Exit codes:"));
    // The spaces keep short codes from matching inside longer ones: "0 " alone would be found in
    // "130 ".
    for (const char* code :
         {" 0 ", " 1 ", "100", "101", "102", "103", "12 ", "64 ", "65 ", "69 ", "124 ", "130 "}) {
        EXPECT_NE(exits.find(code), std::string::npos) << code << " in " << exits;
    }
}

TEST(CommandLine, RefusalsAreOneLineAndExit64BeforeAnythingStarts) {
    // One folder serves all cases, so the single check for a score file after the loop covers
    // every refusal.
    fizztest::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string script;
        std::string stderrStart;
    } cases[] = {
        {{"--no-such-option"}, "", "fizzlark: unknown option --no-such-option"},
        {{"-v"},
         "",
         "fizzlark: unknown option -v (see --help; a WORD that begins with - goes after --)"},
        {{"aargh!", "-x"}, "", "fizzlark: unknown option -x"},
        {{"--seed=1", "--seed=1"}, "", "fizzlark: --seed given more than once"},
        {{"--snapshot-dir=nowhere"}, "", "fizzlark: --snapshot-dir=nowhere:"},
        {{}, "# comment\n100 down NoSuchKey\n", ":2: unknown key 'NoSuchKey'"},
        {{"--server=ftp://board.example"},
         "",
         "fizzlark: --server=ftp://board.example: not an http:// or https:// address"},
        {{"--server=http://127.0.0.1:9", "--seed=3"},
         "",
         "fizzlark: --seed cannot be used with --server"},
        {{"--server=http://127.0.0.1:9"}, "", "fizzlark: --server is for the window"},
        {{"--replay=file:///etc/hostname"},
         "",
         "fizzlark: --replay=file:///etc/hostname: only http:// and https://"},
        {{"--replay=http://127.0.0.1:9/r"},
         "",
         "fizzlark: --replay=http://127.0.0.1:9/r: an address is watched in the window"},
    };
    for (const auto& c : cases) {
        const fizztest::RunResult r = fizztest::RunFizzlark(c.args, c.script, dir.Path());
        // A script error begins with the script's path, which is known only after the run. The
        // case then adds ":2:", since the comment on the script's first line counts as a line.
        const std::string want =
            c.script.empty() ? c.stderrStart : "fizzlark: " + r.scriptPath + c.stderrStart;
        EXPECT_EQ(r.exitCode, 64) << want;
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with `want`.
        EXPECT_EQ(r.stderrText.rfind(want, 0), 0u) << r.stderrText;
        EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
        EXPECT_EQ(r.stdoutText, "") << want;
    }
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("fizzlark.001")), "") << "nothing started";
}

TEST(CommandLine, MaxTimeEndsTheRunWith124) {
    fizztest::TempDir dir;
    // With an empty script nothing presses the exit keys, so only the time limit can end this run.
    // Other tests rely on this code as the sign that the game was running.
    const fizztest::RunResult r =
        fizztest::RunFizzlark({"--seed=1", "--max-time=100"}, "", dir.Path());
    EXPECT_EQ(r.exitCode, 124) << r.stderrText;
}

}  // namespace
