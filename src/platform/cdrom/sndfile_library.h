// SPDX-License-Identifier: MIT
// platform/cdrom/sndfile_library.h: libsndfile, loaded the first time an audio track is opened.
#pragma once
#include <sndfile.h>
#include <string>

namespace platform::cdrom {

// The calls the disc images use. Loaded at run time so that a run without audio tracks (every
// headless test) never maps libsndfile and the codec libraries it pulls in.
struct SndfileLibrary {
    decltype(&sf_open) open = nullptr;
    decltype(&sf_open_fd) openFd = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_seek) seek = nullptr;
    decltype(&sf_readf_short) readfShort = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_command) command = nullptr;
};

// Loads it once; nullptr with a one-line reason when it cannot be had.
const SndfileLibrary* LoadSndfile(std::string& error);

}  // namespace platform::cdrom
