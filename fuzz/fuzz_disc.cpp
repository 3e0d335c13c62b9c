// SPDX-License-Identifier: MIT
// fuzz/fuzz_disc.cpp: a cue sheet and the bytes of its track files, loaded as --cdrom loads them
// (libsndfile decoding included), then frames read from every track.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "platform/cdrom/disc.h"

using namespace platform::cdrom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The sheet runs up to the first NUL byte; what follows is the contents of every track file
    // it may name: t.bin, t.wav, t.ogg, t.flac.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t cueBytes = end != nullptr ? static_cast<std::size_t>(end - data) : size;
    const std::size_t rest = end != nullptr ? size - cueBytes - 1 : 0;
    const fuzz::InWorkDir inWorkDir;
    fuzz::WriteInput("disc.cue", data, cueBytes);
    for (const char* name : {"t.bin", "t.wav", "t.ogg", "t.flac"})
        fuzz::WriteInput(name, data + cueBytes + 1, rest);

    platform::Result<Disc> disc = LoadDisc("disc.cue");
    if (!disc) {
        const std::string& error = disc.error().message;
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (disc->files.empty()) __builtin_trap();
    // A few sectors at each track's start and at the end; silence or samples, never past a buffer.
    std::vector<std::int16_t> frames(2 * 4 * kFramesPerSector);
    for (const DiscTrack& t : disc->tracks) {
        ReadFrames(*disc, std::uint64_t{t.start} * kFramesPerSector, frames.data(),
                   4 * kFramesPerSector);
    }
    const std::uint64_t last = std::uint64_t{disc->leadOut} * kFramesPerSector;
    ReadFrames(*disc, last > 1000 ? last - 1000 : 0, frames.data(), 4 * kFramesPerSector);
    return 0;
}
