// SPDX-License-Identifier: MIT
// settings_e2e_test.cpp: the settings file as the real binary reads and first writes it.
#include <sys/stat.h>

#include "e2e.h"
#include "platform/config/settings.h"

namespace e2e {
namespace {

// Runs the real game binary on a settings path chosen by each test, then checks its exit code, its
// warnings and the bytes left on disk. WithConfig builds the arguments with a time limit, so a
// game that gets no keys ends at that limit with exit code 124. One test goes from no file to a
// written one and then to the player's own; the other starts the game on broken files and compares
// the warning lines, split by Warnings, as one ordered list.
std::vector<std::string> WithConfig(const std::string& config, int maxMs) {
    return {"--seed=1", "--vram-cost=0", "--config=" + config,
            "--max-time=" + std::to_string(maxMs)};
}

std::vector<std::string> Warnings(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // If the last line has no newline, end is npos and substr stops at the end of the text. A
        // final newline adds no empty entry: "a\nb\n" gives two lines.
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST(SettingsEndToEnd, TheFirstRunWritesEverySettingWithItsDefaultAndLaterRunsLeaveItAlone) {
    TempDir dir;
    // Neither folder exists yet, so the first run has to make both before it can write the file.
    const std::string config = dir.File("conf/deeper/fizzlark.cfg");
    const RunResult first = RunFizzlark(WithConfig(config, 100), "", dir.Path());
    EXPECT_EQ(first.exitCode, 124) << first.stderrText;
    EXPECT_EQ(first.stderrText, "");
    const std::string written = fizztest::ReadFileBytes(config);
    for (const char* name : {"fullscreen = no", "scale = 0", "window_size =", "aspect = yes",
                             "vsync = yes", "cdrom =", "volume = 100"}) {
        // The newline on both sides makes this a whole-line match: "volume = 1000" would not pass
        // for "volume = 100".
        EXPECT_NE(written.find(std::string("\n") + name + "\n"), std::string::npos) << name << "\n"
                                                                                    << written;
    }
    platform::Settings back;
    // Starts away from the default, so the comparison below fails if the written volume line is
    // not read back.
    back.volume = 5;
    std::vector<std::string> warnings;
    platform::ParseSettings(written, config, back, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(back, platform::Settings{});

    // The player's own file, comments and all, is read and never rewritten by a headless run.
    const std::string mine = "# mine\nvolume = 30\n";
    // This file names a single setting, so a run that filled in the others would show up as
    // changed bytes.
    ASSERT_TRUE(fizztest::WriteFileBytes(config, mine));
    const RunResult again = RunFizzlark(WithConfig(config, 100), "", dir.Path());
    EXPECT_EQ(again.exitCode, 124);
    EXPECT_EQ(fizztest::ReadFileBytes(config), mine);
}

TEST(SettingsEndToEnd, ABrokenFileWarnsByLineAndNeverKeepsTheGameFromStarting) {
    TempDir dir;
    const std::string config = dir.File("fizzlark.cfg");
    ASSERT_EQ(mkdir(dir.File("folder.cfg").c_str(), 0755), 0);
    const struct {
        std::string path;
        std::string text;  // written unless empty
        std::vector<std::string> warnings;
    } cases[] = {
        {config,
         std::string("volume = 20\n\x01\x02\xff\nscale = huge\n\0\0\n", 30),
         {"fizzlark: " + config + ":2: not a 'name = value' line (ignored)",
          "fizzlark: " + config + ":3: scale = huge: not a whole number in 0..16 (ignored)",
          "fizzlark: " + config + ":4: not a 'name = value' line (ignored)"}},
        {dir.File("folder.cfg"),
         "",
         {"fizzlark: settings: " + dir.File("folder.cfg") +
          ": Is a directory (using the defaults)"}},
    };
    for (const auto& c : cases) {
        // The folder case has no text: its path is already a directory and must stay one.
        if (!c.text.empty()) {
            ASSERT_TRUE(fizztest::WriteFileBytes(c.path, c.text));
        }
        const RunResult r = RunFizzlark(WithConfig(c.path, 2000), "", dir.Path());
        EXPECT_EQ(r.exitCode, 124) << r.stderrText;
        EXPECT_NE(r.stdoutText.find("Memory...enough"), std::string::npos) << "the game started";
        // Comparing the full list also proves that the valid first line, volume = 20, draws no
        // warning.
        EXPECT_EQ(Warnings(r.stderrText), c.warnings) << r.stderrText;
    }
}

}  // namespace
}  // namespace e2e
