// SPDX-License-Identifier: MIT
// settings_test.cpp: the settings file's lines, its warnings, what the window keeps, the volume.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/base/audio_volume.h"
#include "platform/config/options.h"
#include "platform/config/settings.h"
#include "platform/host/settings_file.h"
#include "support/run_fizzlark.h"

namespace {

using platform::Settings;

// Drives the settings text through its parser, formatter and rewriter, then through real files by
// way of the command line, and checks the volume arithmetic beside it. Parse starts from default
// Settings and always names its text my.cfg, which is why the expected warnings begin with that
// name. LoadWith goes the longer way: it writes the file, runs ParseOptions and then LoadSettings,
// so that the flags are already known when the file is read. SaveWindowChanges works on the
// Options that come out of this and writes back to the same file, so the temporary folder has to
// live until the test ends. Tests that look at messages start the stderr capture before the load.
Settings Parse(const std::string& text, std::vector<std::string>& warnings) {
    Settings s;
    platform::ParseSettings(text, "my.cfg", s, warnings);
    return s;
}

TEST(Settings, GoodLinesAreReadWhateverTheSpacing) {
    std::vector<std::string> warnings;
    // The scale line ends in CR LF, so the CR has to go with the trailing blanks or "3" would not
    // be read as a number. A # opens a comment at the start of a line, but the one in the disc's
    // name must stay.
    const Settings s = Parse(
        "# a comment\n"
        "\n"
        "fullscreen=yes\n"
        "  scale =   3  \r\n"
        "window_size = 960x720\n"
        "aspect = off\n"
        "vsync = no\n"
        "cdrom = music/My Disc #1.cue\n"
        "volume = 0\n",
        warnings);
    // The text after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.scale, 3u);
    EXPECT_EQ(s.windowWidth, 960);
    EXPECT_EQ(s.windowHeight, 720);
    EXPECT_FALSE(s.aspect);
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(s.cdrom, "music/My Disc #1.cue") << "a # inside a value is part of it";
    EXPECT_EQ(s.volume, 0u);
}

TEST(Settings, EachBadLineIsOneWarningWithItsPlaceAndTheRestStillCounts) {
    // Numbers must be used up whole: "5O" ends in a letter and may not pass as 5, and the
    // twenty-digit value is beyond 64 bits, so it must be refused and not wrap into the range.
    // 320x200 is refused here because no line turns the aspect off.
    const struct {
        std::string line;
        std::string warning;  // after "my.cfg:2: "
    } cases[] = {
        {"volume = 101", "volume = 101: not a whole number in 0..100 (ignored)"},
        {"volume = -1", "volume = -1: not a whole number in 0..100 (ignored)"},
        {"volume = 5O", "volume = 5O: not a whole number in 0..100 (ignored)"},
        {"volume =", "volume = : not a whole number in 0..100 (ignored)"},
        {"volume = 99999999999999999999",
         "volume = 99999999999999999999: not a whole number in 0..100 (ignored)"},
        {"scale = 17", "scale = 17: not a whole number in 0..16 (ignored)"},
        {"fullscreen = maybe", "fullscreen = maybe: not yes or no (ignored)"},
        {"window_size = 960", "window_size = 960: not WIDTHxHEIGHT, such as 960x720 (ignored)"},
        {"window_size = 0x0", "window_size = 0x0: not WIDTHxHEIGHT, such as 960x720 (ignored)"},
        {"window_size = 200x100",
         "window_size = 200x100: smaller than the smallest window, 320x240 (ignored)"},
        {"window_size = 320x200",
         "window_size = 320x200: smaller than the smallest window, 320x240 (ignored)"},
        {"colour = blue", "unknown setting 'colour' (ignored)"},
        {"just words", "not a 'name = value' line (ignored)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const Settings s = Parse("volume = 40\n" + c.line + "\nscale = 2\n", warnings);
        // An assertion, because the next line indexes the first warning.
        ASSERT_EQ(warnings.size(), 1u) << c.line;
        EXPECT_EQ(warnings[0], "my.cfg:2: " + c.warning);
        EXPECT_EQ(s.volume, 40u) << c.line << ": the line before stays";
        EXPECT_EQ(s.scale, 2u) << c.line << ": the line after still counts";
    }
}

// The smallest window is 320 x 240 at 4:3 and 320 x 200 with square pixels, whichever line
// comes first; the warning names the window_size line.
TEST(Settings, TheSmallestWindowFollowsTheAspect) {
    const struct {
        std::string text;
        int width, height;
        std::string warning;
    } cases[] = {
        {"window_size = 320x240\n", 320, 240, ""},
        {"window_size = 320x200\n", 0, 0,
         "my.cfg:1: window_size = 320x200: smaller than the smallest window, 320x240 (ignored)"},
        {"window_size = 320x200\naspect = no\n", 320, 200, ""},
        {"aspect = no\nwindow_size = 320x200\n", 320, 200, ""},
        {"aspect = no\n\nwindow_size = 319x400\n", 0, 0,
         "my.cfg:3: window_size = 319x400: smaller than the smallest window with aspect = no, "
         "320x200 (ignored)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const Settings s = Parse(c.text, warnings);
        EXPECT_EQ(s.windowWidth, c.width) << c.text;
        EXPECT_EQ(s.windowHeight, c.height) << c.text;
        // The whole list is compared, so a second warning for the same line would fail as well.
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.warning})
            << c.text;
    }
}

// Both values are valid here; the warning belongs to the second line, since that is where the
// first value, 10, gives way to 20.
TEST(Settings, ASettingGivenTwiceWarnsAndTheLaterLineCounts) {
    std::vector<std::string> warnings;
    const Settings s = Parse("volume = 10\nvolume = 20\n", warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "my.cfg:2: volume set again: this line counts");
    EXPECT_EQ(s.volume, 20u);
}

TEST(Settings, WhatIsWrittenReadsBackTheSame) {
    Settings changed;
    changed.fullscreen = true;
    changed.scale = 4;
    changed.windowWidth = 1000;
    changed.windowHeight = 700;
    changed.aspect = false;
    changed.vsync = false;
    changed.cdrom = "/music/disc.cue";
    changed.volume = 35;
    // The defaults go through as well as the changed set, so a value that formats to something the
    // parser would refuse shows up in either case.
    for (const Settings& s : {Settings{}, changed}) {
        std::vector<std::string> warnings;
        Settings back;
        back.volume = 77;  // everything must be written, also what equals the default
        back.scale = 9;
        platform::ParseSettings(platform::FormatSettings(s), "f", back, warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(back, s);
    }
}

// KeepWindowChanges compares the window's state at the start with that at the end and lays just
// the differences over the file's values. A value that is equal at both ends leaves the file's own
// in place, even where the window ran with another one.
TEST(Settings, TheWindowKeepsOnlyWhatThePlayerChanged) {
    Settings file;
    file.volume = 60;
    file.windowWidth = 800;
    file.windowHeight = 600;
    using W = platform::WindowOutcome;
    // In each row come the start, the end and what should be kept. With --scale=3 the window has
    // 960x720 at both ends, so the file's 800x600 stays. After --volume the step goes from 100 to
    // 90 and 90 is kept: the end value itself, not the file's 60 less ten. An end size of 0x0
    // differs from the start but is no size, so it must not replace 800x600.
    const struct {
        W start, end;
        bool fullscreen;
        int width, height;
        unsigned volume;
    } cases[] = {
        // --fullscreen on the command line alone is not written over the file.
        {{true, 800, 600, 60}, {true, 800, 600, 60}, false, 800, 600, 60},
        {{false, 800, 600, 60}, {true, 800, 600, 60}, true, 800, 600, 60},      // F11
        {{true, 800, 600, 60}, {false, 800, 600, 60}, false, 800, 600, 60},     // F11 out again
        {{false, 800, 600, 60}, {false, 1024, 700, 60}, false, 1024, 700, 60},  // resized
        {{false, 960, 720, 60}, {false, 960, 720, 60}, false, 800, 600, 60},    // --scale=3 alone
        {{false, 800, 600, 100}, {false, 800, 600, 90}, false, 800, 600, 90},   // F9 after --volume
        {{false, 800, 600, 60}, {false, 0, 0, 60}, false, 800, 600, 60},        // no size known
    };
    for (const auto& c : cases) {
        const Settings kept = platform::KeepWindowChanges(file, c.start, c.end);
        EXPECT_EQ(kept.fullscreen, c.fullscreen);
        EXPECT_EQ(kept.windowWidth, c.width);
        EXPECT_EQ(kept.windowHeight, c.height);
        EXPECT_EQ(kept.volume, c.volume);
    }
}

// The first argument is the configuration folder and the second the home folder. A relative
// configuration folder is passed over just like a null one, and with neither folder the path is
// empty, so callers have to expect an empty string.
TEST(Settings, DefaultPath) {
    EXPECT_EQ(platform::DefaultSettingsPath("/x/cfg", "/home/p"), "/x/cfg/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath(nullptr, "/home/p"),
              "/home/p/.config/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath("rel", "/home/p"),
              "/home/p/.config/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath(nullptr, nullptr), "");
}

TEST(Volume, GainIsTheSquareOfTheVolumeRoundedToNearest) {
    // At volume 50 the gain is 0.5 * 0.5 = 0.25, so 1000 becomes 250. Halves go away from zero on
    // both sides: 2 gives 0.5 and becomes 1, -2 becomes -1, while 1 gives 0.25 and becomes 0. At
    // 10 the gain is 0.01 and 32767 gives 327.67, so 328. A volume of 150 counts as 100 and leaves
    // 500 as it is.
    const struct {
        std::int16_t sample;
        unsigned volume;
        std::int16_t expect;
    } cases[] = {
        {32767, 100, 32767},  {-32768, 100, -32768}, {1000, 50, 250}, {-1000, 50, -250},
        {2, 50, 1},           {-2, 50, -1},          {1, 50, 0},      {32767, 10, 328},
        {-32768, 90, -26542}, {12345, 0, 0},         {-32768, 0, 0},  {500, 150, 500},
    };
    for (const auto& c : cases) {
        std::int16_t sample = c.sample;
        // The samples are changed in place, hence the copy: the case's own value is still needed
        // for the message.
        platform::ApplyVolume(&sample, 1, c.volume);
        EXPECT_EQ(sample, c.expect) << c.sample << " at " << c.volume;
    }
}

TEST(Volume, StepsOfTenStayInRange) {
    // Steps stop at the ends: 95 goes up to 100 and not 105, and 5 goes down to 0, where an
    // unsigned subtraction would wrap. A start beyond the range is brought to 100 first, so 250
    // steps down to 90.
    const struct {
        unsigned from;
        bool up;
        unsigned expect;
    } cases[] = {{100, true, 100}, {95, true, 100}, {50, true, 60},  {0, false, 0},
                 {5, false, 0},    {50, false, 40}, {250, false, 90}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::StepVolume(c.from, c.up), c.expect)
            << c.from << (c.up ? " up" : " down");
    }
}

// Plays one start of the program with the given file text and flags. The file is written anew on
// each call, so a test can call this twice on one folder.
platform::Options LoadWith(const fizztest::TempDir& dir, const std::string& file,
                           std::vector<std::string> flags) {
    fizztest::WriteFileBytes(dir.File("my.cfg"), file);
    std::vector<std::string> args = {"fizzlark", "--config=" + dir.File("my.cfg")};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until ParseOptions has run.
    for (auto& a : args) argv.push_back(a.data());
    platform::Options o = platform::ParseOptions(static_cast<int>(argv.size()), argv.data());
    platform::LoadSettings(o);
    return o;
}

// One meaning per knob: scale 0 is the largest that fits from either place; a scale from the
// command line leaves the file's scale and kept size out; what came from the file is known by
// its line, so that a message about it names the line.
TEST(Settings, TheScaleMeansTheSameInTheFileAndOnTheCommandLine) {
    // A width of 0 means that no kept size is in force. The fourth row is the telling one:
    // --scale=0 gives the same number as no scale at all, yet it still has to push out the file's
    // scale of 3 and its window size. With the scale in the file, as in the third row, the size
    // stays.
    const struct {
        const char* file;
        std::vector<std::string> flags;
        unsigned scale;
        int width;
        const char* scaleOrigin;  // after "DIR/my.cfg:"; empty: none
    } cases[] = {
        {"scale = 0\n", {}, 0, 0, "1: scale = 0"},
        {"volume = 40\nscale = 7\n", {}, 7, 0, "2: scale = 7"},
        {"scale = 0\nwindow_size = 1000x700\n", {}, 0, 1000, "1: scale = 0"},
        {"scale = 3\nwindow_size = 1000x700\n", {"--scale=0"}, 0, 0, ""},
        {"scale = 0\n", {"--scale=7"}, 7, 0, ""},
        {"", {}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        fizztest::TempDir dir;
        const platform::Options o = LoadWith(dir, c.file, c.flags);
        EXPECT_EQ(o.scale, c.scale) << c.file;
        EXPECT_EQ(o.windowWidth, c.width) << c.file;
        const auto origin = o.settingOrigins.find("scale");
        // A scale that did not come from the file has no entry in the map, and that is compared as
        // an empty string.
        EXPECT_EQ(origin == o.settingOrigins.end() ? "" : origin->second,
                  *c.scaleOrigin ? dir.File("my.cfg") + ":" + c.scaleOrigin : "")
            << c.file;
    }
}

TEST(Settings, AnUnreadableDiscIsNamedByItsLineNotByAnOption) {
    fizztest::TempDir dir;
    ::testing::internal::CaptureStderr();
    const platform::Options o = LoadWith(dir, "# music\ncdrom = gone.cue\n", {});
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The name is emptied once the disc turns out unreadable, so later code sees the same as with
    // no disc set.
    EXPECT_EQ(o.cdrom, "");
    EXPECT_EQ(said, "fizzlark: " + dir.File("my.cfg") +
                        ":2: cdrom = gone.cue: cannot be read: No such file or directory (playing "
                        "without a disc)\n");
}

// Whatever the file says, a flag on the command line wins, in both directions.
TEST(Settings, TheCommandLineWinsOverTheFileForAspectAndVsync) {
    // The second and fourth rows matter most: a flag has to be able to turn a setting back on as
    // well as off. For that the load must know that a flag was given, and not merely what value it
    // left.
    const struct {
        const char* file;
        std::vector<std::string> flags;
        bool noAspect, noVsync;
    } cases[] = {
        {"aspect = no\nvsync = no\n", {}, true, true},
        {"aspect = no\nvsync = no\n", {"--aspect", "--vsync"}, false, false},
        {"aspect = yes\nvsync = yes\n", {}, false, false},
        {"aspect = yes\nvsync = yes\n", {"--no-aspect", "--no-vsync"}, true, true},
    };
    for (const auto& c : cases) {
        fizztest::TempDir dir;
        fizztest::WriteFileBytes(dir.File("my.cfg"), c.file);
        std::vector<std::string> args = {"fizzlark", "--config=" + dir.File("my.cfg")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        platform::Options o = platform::ParseOptions(static_cast<int>(argv.size()), argv.data());
        platform::LoadSettings(o);
        // Two rows share each file text, so the number of flags tells them apart in a failure
        // message.
        EXPECT_EQ(!o.aspect, c.noAspect) << c.file << c.flags.size();
        EXPECT_EQ(!o.vsync, c.noVsync) << c.file << c.flags.size();
    }
}

// A disc, or the settings file itself, that is a FIFO or a device: the start goes on at once,
// and the program's own error numbers are told in its own words.
TEST(Settings, FilesTheSettingsNameNeverBlockAndAreNamedInOurWords) {
    fizztest::TempDir dir;
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A load that
    // did so would hang the test and not just fail it.
    ASSERT_EQ(::mkfifo(dir.File("disc.cue").c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    const platform::Options o = LoadWith(dir, "cdrom = disc.cue\n", {});
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.cdrom, "");
    EXPECT_NE(
        said.find("cdrom = disc.cue: cannot be read: not a regular file (playing without a disc)"),
        std::string::npos)
        << said;

    // LoadWith would write its own my.cfg as a regular file, so the FIFO is handed to --config
    // directly and the steps are spelled out.
    ASSERT_EQ(::mkfifo(dir.File("fifo.cfg").c_str(), 0600), 0);
    std::vector<std::string> args = {"fizzlark", "--config=" + dir.File("fifo.cfg")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::Options fifo = platform::ParseOptions(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::CaptureStderr();
    platform::LoadSettings(fifo);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not a regular file (using the defaults)"), std::string::npos) << said;
    // System texts such as "Network is down" would show that one of the program's own error
    // numbers had been looked up as a system error.
    EXPECT_EQ(said.find("Network"), std::string::npos) << said;
}

TEST(Settings, WarningsStopAfterTwentyWithACountOfTheRest) {
    fizztest::TempDir dir;
    std::string file;
    for (int i = 0; i < 500; ++i) file += "what is this\n";
    ::testing::internal::CaptureStderr();
    LoadWith(dir, file, {});
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Each of the 500 lines gives a warning: twenty are shown and one line counts the other 480,
    // which makes 21 line ends.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 21) << said;
    EXPECT_NE(said.find("fizzlark: settings: 480 more warnings not shown\n"), std::string::npos)
        << said;

    // Nothing of a file far larger than any settings file is taken, or written over.
    const std::string big(2u << 20, '#');
    ::testing::internal::CaptureStderr();
    // The text is 2 MiB, twice the limit, and a single line of # characters. Read as settings it
    // would be one harmless comment, so the message can come from the size alone.
    LoadWith(dir, big, {});
    const std::string bigSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(bigSaid.find("larger than 1 MiB"), std::string::npos) << bigSaid.substr(0, 300);
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("my.cfg")).size(), big.size());
}

// Two windows on one settings file: each keeps its own change, the later one does not undo the
// other's, because the file is read again under its lock at exit.
TEST(Settings, TheWindowsChangesGoOverTheFileAsItIsAtExit) {
    fizztest::TempDir dir;
    platform::Options first = LoadWith(dir, "volume = 60\n", {});
    platform::Options second = first;  // started at the same time, from the same file
    using W = platform::WindowOutcome;
    platform::SaveWindowChanges(first, W{false, 640, 480, 60}, W{true, 640, 480, 60});    // F11
    // The second window still believes that fullscreen is off, but it is off at both of its ends
    // and so is no change. Writing its whole state would undo the first window's F11; instead the
    // file ends with fullscreen on and a volume of 40.
    platform::SaveWindowChanges(second, W{false, 640, 480, 60}, W{false, 640, 480, 40});  // F9 F9
    platform::Settings s;
    std::vector<std::string> warnings;
    platform::ParseSettings(fizztest::ReadFileBytes(dir.File("my.cfg")), "my.cfg", s, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.volume, 40u);
}

// The player's own lines stay as written: only a changed value's line is rewritten, a line
// that could not be used stays with a comment saying why, and a missing setting is added.
TEST(Settings, ARewriteKeepsEveryLineAndChangesOnlyWhatChanged) {
    // The last line has no line end on purpose: the rewrite must supply one before it adds
    // window_size, or the two would run together. The scale keeps its CR because its value is the
    // same in the new settings.
    const std::string file =
        "# my settings\n"
        "volume=60   \n"
        "\n"
        "  # the pad, as on my old machine\n"
        "pad_a = Spacebar\n"
        "scale = 2\r\n"
        "fullscreen = no";
    // The settings not named here keep their defaults, and the expected text has no lines for
    // them: a setting is added when its value differs from what the file already gives.
    Settings to;
    to.volume = 40;
    to.scale = 2;
    to.fullscreen = true;
    to.windowWidth = 1024;
    to.windowHeight = 768;
    const std::string expected =
        "# my settings\n"
        "volume = 40\n"
        "\n"
        "  # the pad, as on my old machine\n"
        "# not used: pad_a = Spacebar: not a key name such as Enter, Esc, Up or Space\n"
        "pad_a = Spacebar\n"
        "scale = 2\r\n"
        "fullscreen = yes\n"
        "window_size = 1024x768\n";
    const std::string once = platform::RewriteSettings(file, to);
    EXPECT_EQ(once, expected);
    // The second pass finds the values already in place and the reason already above the pad line,
    // so it must give back the same bytes.
    EXPECT_EQ(platform::RewriteSettings(once, to), expected) << "the reason is said once";
    std::vector<std::string> warnings;
    // The warnings are left unchecked because the pad line is still there and still cannot be
    // used; what counts is that the values read back.
    EXPECT_EQ(Parse(once, warnings), to);
}

TEST(Settings, TheWindowsChangesKeepThePlayersCommentsAndTypos) {
    fizztest::TempDir dir;
    const std::string file = "# louder at night\nvolume = 60\npad_a = Spacebar\n";
    platform::Options o = LoadWith(dir, file, {});
    using W = platform::WindowOutcome;
    // Start and end are equal, so there is nothing to save and the file stays byte for byte as it
    // was, without even a note on the bad pad line. The next save does change the volume, and that
    // rewrite brings the note.
    platform::SaveWindowChanges(o, W{false, 640, 480, 60}, W{false, 640, 480, 60});
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("my.cfg")), file) << "nothing changed";
    platform::SaveWindowChanges(o, W{false, 640, 480, 60}, W{false, 640, 480, 70});
    EXPECT_EQ(fizztest::ReadFileBytes(dir.File("my.cfg")),
              "# louder at night\nvolume = 70\n# not used: pad_a = Spacebar: not a key name such "
              "as Enter, Esc, Up or Space\npad_a = Spacebar\n");
}

// A save killed in the middle left its temporary file beside the settings: the next start
// removes it, and nothing else there.
TEST(Settings, WhatAKilledSaveLeftIsRemovedAtTheNextStart) {
    fizztest::TempDir dir;
    // A child that has ended gives a process id that belonged to a real process. It leaves through
    // _exit so that it does not run the test program's exit handlers or flush its copied output
    // buffers.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // The child has been waited for by now; until then it would still have an entry in the process
    // table and could pass for a running copy. The id goes into the name, where the clean-up looks
    // for it.
    const std::string stale = ".fizzlark-" + std::to_string(dead) + "-1a2b-0.tmp";
    fizztest::WriteFileBytes(dir.File(stale), "half a file");
    fizztest::WriteFileBytes(dir.File("notes.tmp"), "mine");
    LoadWith(dir, "volume = 60\n", {});
    EXPECT_FALSE(std::filesystem::exists(dir.File(stale)));
    EXPECT_TRUE(std::filesystem::exists(dir.File("notes.tmp")));
}

}  // namespace
