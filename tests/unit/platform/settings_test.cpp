// settings_test.cpp: the settings file's lines, its warnings, what the window keeps, the volume.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/audio_volume.h"
#include "platform/config/options.h"
#include "platform/config/settings.h"
#include "platform/host/settings_file.h"
#include "support/run_fizzlark.h"

namespace {

using platform::Settings;

Settings Parse(const std::string& text, std::vector<std::string>& warnings) {
    Settings s;
    platform::ParseSettings(text, "my.cfg", s, warnings);
    return s;
}

TEST(Settings, GoodLinesAreReadWhateverTheSpacing) {
    std::vector<std::string> warnings;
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
    const struct {
        std::string line;
        std::string warning;  // after "my.cfg:2: "
    } cases[] = {
        {"volume = 101", "volume = 101: not a whole number in 0..100 (ignored)"},
        {"volume = -1", "volume = -1: not a whole number in 0..100 (ignored)"},
        {"volume = 5O", "volume = 5O: not a whole number in 0..100 (ignored)"},
        {"volume =", "volume = : not a whole number in 0..100 (ignored)"},
        {"volume = 99999999999999999999", "volume = 99999999999999999999: not a whole number in 0..100 (ignored)"},
        {"scale = 17", "scale = 17: not a whole number in 0..16 (ignored)"},
        {"fullscreen = maybe", "fullscreen = maybe: not yes or no (ignored)"},
        {"window_size = 960", "window_size = 960: not WIDTHxHEIGHT, such as 960x720 (ignored)"},
        {"window_size = 0x0", "window_size = 0x0: not WIDTHxHEIGHT, such as 960x720 (ignored)"},
        {"window_size = 200x100", "window_size = 200x100: smaller than the smallest window, 320x200 (ignored)"},
        {"colour = blue", "unknown setting 'colour' (ignored)"},
        {"just words", "not a 'name = value' line (ignored)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const Settings s = Parse("volume = 40\n" + c.line + "\nscale = 2\n", warnings);
        ASSERT_EQ(warnings.size(), 1u) << c.line;
        EXPECT_EQ(warnings[0], "my.cfg:2: " + c.warning);
        EXPECT_EQ(s.volume, 40u) << c.line << ": the line before stays";
        EXPECT_EQ(s.scale, 2u) << c.line << ": the line after still counts";
    }
}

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

TEST(Settings, TheWindowKeepsOnlyWhatThePlayerChanged) {
    Settings file;
    file.volume = 60;
    file.windowWidth = 800;
    file.windowHeight = 600;
    using W = platform::WindowOutcome;
    const struct {
        W start, end;
        bool fullscreen;
        int width, height;
        unsigned volume;
    } cases[] = {
        // --fullscreen on the command line alone is not written over the file.
        {{true, 800, 600, 60}, {true, 800, 600, 60}, false, 800, 600, 60},
        {{false, 800, 600, 60}, {true, 800, 600, 60}, true, 800, 600, 60},    // F11
        {{true, 800, 600, 60}, {false, 800, 600, 60}, false, 800, 600, 60},   // F11 out again
        {{false, 800, 600, 60}, {false, 1024, 700, 60}, false, 1024, 700, 60},  // resized
        {{false, 960, 720, 60}, {false, 960, 720, 60}, false, 800, 600, 60},  // --scale=3 alone
        {{false, 800, 600, 100}, {false, 800, 600, 90}, false, 800, 600, 90},  // F9 after --volume
        {{false, 800, 600, 60}, {false, 0, 0, 60}, false, 800, 600, 60},      // no size known
    };
    for (const auto& c : cases) {
        const Settings kept = platform::KeepWindowChanges(file, c.start, c.end);
        EXPECT_EQ(kept.fullscreen, c.fullscreen);
        EXPECT_EQ(kept.windowWidth, c.width);
        EXPECT_EQ(kept.windowHeight, c.height);
        EXPECT_EQ(kept.volume, c.volume);
    }
}

TEST(Settings, DefaultPath) {
    EXPECT_EQ(platform::DefaultSettingsPath("/x/cfg", "/home/p"), "/x/cfg/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath(nullptr, "/home/p"), "/home/p/.config/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath("rel", "/home/p"), "/home/p/.config/fizzlark/fizzlark.cfg");
    EXPECT_EQ(platform::DefaultSettingsPath(nullptr, nullptr), "");
}

TEST(Volume, GainIsTheSquareOfTheVolumeRoundedToNearest) {
    const struct {
        std::int16_t sample;
        unsigned volume;
        std::int16_t expect;
    } cases[] = {
        {32767, 100, 32767}, {-32768, 100, -32768}, {1000, 50, 250}, {-1000, 50, -250},
        {2, 50, 1},          {-2, 50, -1},          {1, 50, 0},      {32767, 10, 328},
        {-32768, 90, -26542}, {12345, 0, 0},        {-32768, 0, 0},  {500, 150, 500},
    };
    for (const auto& c : cases) {
        std::int16_t sample = c.sample;
        platform::ApplyVolume(&sample, 1, c.volume);
        EXPECT_EQ(sample, c.expect) << c.sample << " at " << c.volume;
    }
}

TEST(Volume, StepsOfTenStayInRange) {
    const struct {
        unsigned from;
        bool up;
        unsigned expect;
    } cases[] = {{100, true, 100}, {95, true, 100}, {50, true, 60}, {0, false, 0},
                 {5, false, 0},    {50, false, 40}, {250, false, 90}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::StepVolume(c.from, c.up), c.expect) << c.from << (c.up ? " up" : " down");
    }
}

// Whatever the file says, a flag on the command line wins, in both directions.
TEST(Settings, TheCommandLineWinsOverTheFileForAspectAndVsync) {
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
        EXPECT_EQ(o.noAspect, c.noAspect) << c.file << c.flags.size();
        EXPECT_EQ(o.noVsync, c.noVsync) << c.file << c.flags.size();
    }
}

}  // namespace
