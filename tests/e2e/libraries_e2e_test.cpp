// SPDX-License-Identifier: MIT
// e2e/libraries_e2e_test.cpp: a headless run maps only the libraries it uses; the window module.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/build_features.h"
#include "support/cd_test_support.h"
#include "support/run_fizzlark.h"

namespace {

// The dynamic linker names every library it loads, at start-up or by dlopen, when asked to.
TEST(HeadlessLibraries, NoWindowLibrariesAndTheDecoderOnlyForAudioTracks) {
    FIZZ_SKIP_ON_WINDOWS("the libraries a process maps, as /proc shows them");
    struct Case {
        const char* disc;
        bool decoder;
    };
    const Case cases[] = {{"", false}, {"bin", false}, {"flac", true}};
    for (const Case& c : cases) {
        if (!cdtest::CanPlayKind(c.disc)) continue;  // a build without libsndfile has no decoder
        cdtest::TempDir dir;
        std::vector<std::string> args = {FIZZ_BINARY, "--headless", "--max-time=10"};
        if (*c.disc != '\0') args.push_back("--cdrom=" + cdtest::MakeTestDisc(dir, c.disc));
        const fizztest::RunResult r = fizztest::RunProgram(
            FIZZ_BINARY, {args.begin() + 1, args.end()}, dir.path().string(), {"LD_DEBUG=libs"});
        EXPECT_EQ(r.exitCode, 124) << c.disc << ": " << r.stderrText.substr(0, 2000);
        ASSERT_NE(r.stderrText.find("libc.so.6"), std::string::npos) << "no loader trace";
        EXPECT_EQ(r.stderrText.find("libSDL2"), std::string::npos) << c.disc;
        EXPECT_EQ(r.stderrText.find("libX11"), std::string::npos) << c.disc;
        EXPECT_EQ(r.stderrText.find("fizzlark-window"), std::string::npos) << c.disc;
        EXPECT_EQ(r.stderrText.find("libsndfile") != std::string::npos, c.decoder) << c.disc;
        EXPECT_EQ(r.stderrText.find("libFLAC") != std::string::npos, c.decoder) << c.disc;
    }
}

}  // namespace

namespace {

// A windowed run of a binary whose window module is missing says so and exits as with no
// display, before anything starts.
TEST(WindowModule, MissingModuleIsOneLineAndExit69) {
    FIZZ_SKIP_WITHOUT_WINDOW();
    fizztest::TempDir dir;
    const std::string lone = dir.File("fizzlark" FIZZ_EXE_SUFFIX);
    std::filesystem::copy_file(FIZZ_BINARY, lone);
    std::filesystem::permissions(lone, std::filesystem::perms::owner_all);
    const fizztest::RunResult r =
        fizztest::RunProgram(lone, {"--game-dir=."}, dir.Path(), {"DISPLAY=:0"});
    EXPECT_EQ(r.exitCode, 69) << r.stderrText;
    const std::string missing = FIZZ_ON_WINDOWS ? "fizzlark-window.dll is not beside the program"
                                                : "fizzlark-window.so is not installed";
    EXPECT_EQ(r.stderrText,
              "fizzlark: cannot open a window: " + missing + " (--headless runs without one)\n");
    EXPECT_EQ(r.stdoutText, "");
}

}  // namespace
