// SPDX-License-Identifier: MIT
// support/build_features.h: a test that needs a library the build left out skips, naming it.
#pragma once
#include <gtest/gtest.h>

#if !defined(FIZZ_WITH_PNG) || !defined(FIZZ_WITH_SNDFILE) || !defined(FIZZ_WITH_WINDOW) || \
    !defined(FIZZ_ON_WINDOWS)
#error \
    "the test binaries get FIZZ_WITH_PNG, FIZZ_WITH_SNDFILE, FIZZ_WITH_WINDOW and FIZZ_ON_WINDOWS from the build"
#endif

// The program's snapshots and the tests' reading of them.
#define FIZZ_SKIP_WITHOUT_PNG()                                         \
    if (!FIZZ_WITH_PNG)                                                 \
    GTEST_SKIP() << "built without libpng (FIZZ_WITH_PNG=OFF): no PNG " \
                    "snapshots"

// Compressed tracks (WAVE, FLAC, Ogg, MP3): the program's reading and the tests' writing of them.
#define FIZZ_SKIP_WITHOUT_SNDFILE() \
    if (!FIZZ_WITH_SNDFILE)         \
    GTEST_SKIP() << "built without libsndfile (FIZZ_WITH_SNDFILE=OFF): no compressed tracks"

// The window module beside the binary (a build without SDL runs every game headless).
#define FIZZ_SKIP_WITHOUT_WINDOW()                                      \
    if (!FIZZ_WITH_WINDOW)                                              \
    GTEST_SKIP() << "built without SDL (FIZZ_WITH_SDL=OFF): no window " \
                    "module"

// What Windows has no counterpart of in a test: POSIX signals, symbolic links, preloaded fault
// injection, the loader's map of a process, the Python tools. Such a test skips there, saying so.
#define FIZZ_SKIP_ON_WINDOWS(why) \
    if (FIZZ_ON_WINDOWS) GTEST_SKIP() << "POSIX only: " << why
