// SPDX-License-Identifier: MIT
// support/cd_test_support.h: a bare machine for the CD requests, test discs and WAV reading.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdrom/extension.h"
#include "platform/config/options.h"
#include "platform/headless/headless_machine.h"
#include "platform/machine.h"
#include "support/cd_request.h"
#include "support/forwarding_machine.h"
#include "support/run_fizzlark.h"

namespace cdtest {

constexpr std::uint16_t kSegment = 0x2000;

// A headless machine whose real-mode segment, INT 2Fh, Random and clock a CD test controls.
class CdMachine final : public fizztest::ForwardingMachine {
public:
    CdMachine() : ForwardingMachine(platform::CreateHeadlessMachine(HeadlessOptions()).value()) {}

    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536);
    std::function<void(platform::Registers&)> int2f;  // empty: no extension installed
    std::vector<platform::Registers> calls;           // registers on entry
    std::vector<std::uint32_t> randomRanges;          // every n passed to Random
    std::uint32_t randomValue = 0;                    // Random(n) gives this % n
    std::uint64_t nowUs = 0;

    void Int2F(platform::Registers& regs) override {
        calls.push_back(regs);
        if (int2f) int2f(regs);
    }
    std::uint8_t* ConventionalMemory() override { return memory.data(); }
    std::uint16_t ConventionalSegment() const override { return kSegment; }
    std::uint32_t Random(std::uint32_t n) override {
        randomRanges.push_back(n);
        return n == 0 ? 0 : randomValue % n;
    }
    std::uint64_t NowUs() override { return nowUs; }
    void WaitMs(unsigned ms) override { nowUs += ms * 1000ull; }

    // Puts an emulated extension behind INT 2Fh.
    void Attach(platform::cdrom::Extension& extension) {
        int2f = [this, &extension](platform::Registers& regs) {
            extension.Int2F(regs, memory.data(), kSegment, nowUs);
        };
    }

private:
    static platform::Options HeadlessOptions() {
        platform::Options options;
        options.headless = true;
        return options;
    }
};

// A fresh directory that goes away with the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fizz-cd-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::string& path) { return fizztest::ReadFileBytes(path); }

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether this build can make and read a kind of test disc: bin and data are raw sectors, the
// others compressed tracks, which need libsndfile.
inline bool CanPlayKind(std::string_view kind) {
    return FIZZ_WITH_SNDFILE || kind == "bin" || kind == "data";
}

// Runs the committed generator; returns the cue sheet of that kind of disc.
inline std::string MakeTestDisc(const TempDir& dir, const std::string& kind) {
    const std::string tool = std::string(FIZZ_TOOLS_DIR) + "/make_test_disc" FIZZ_EXE_SUFFIX;
    if (!std::filesystem::exists(tool)) {
        ADD_FAILURE() << "build the make_test_disc tool first: " << tool;
        return {};
    }
    const std::string target = dir / kind;
    const fizztest::RunResult made =
        fizztest::RunProgram(tool, {kind, target}, dir.path().string(), {});
    EXPECT_EQ(made.exitCode, 0) << tool << " " << kind << " " << target << ": " << made.stderrText;
    return target + "/disc.cue";
}

// The samples of a 44,100 Hz 16-bit stereo WAV file as written by --audio-out.
struct Wav {
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return samples.size() / 2; }
    std::int16_t left(std::size_t f) const { return samples[2 * f]; }
    std::int16_t right(std::size_t f) const { return samples[2 * f + 1]; }
};

inline Wav ReadWav(const std::string& path) {
    const std::string bytes = ReadText(path);
    Wav wav;
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return wav;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(40), bytes.size() - 44);
    EXPECT_EQ(u32(4), bytes.size() - 8);
    wav.samples.resize((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[44 + 2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[45 + 2 * i]);
        wav.samples[i] = static_cast<std::int16_t>(lo | hi << 8);
    }
    return wav;
}

// First frame at or after machine time us.
inline std::size_t FrameAt(std::uint64_t us) {
    return static_cast<std::size_t>(us / 1000000 * 44100 + us % 1000000 * 44100 / 1000000);
}

// Where a lossless test disc (see tools/make_test_disc.cpp) has silence or a mono track.
struct DiscMap {
    struct Range {
        int first, end;
    };
    std::vector<Range> silent;  // PREGAP and POSTGAP sectors
    std::vector<Range> mono;
    int partSector = -1;  // a sector that sounds only for its first partFrames frames
    int partFrames = 0;

    static bool In(const std::vector<Range>& ranges, int sector) {
        for (const Range& r : ranges)
            if (sector >= r.first && sector < r.end) return true;
        return false;
    }
};

inline DiscMap BinDiscMap() { return {}; }
inline DiscMap FilesDiscMap() {
    return {{{160, 190}, {290, 310}, {370, 380}}, {{190, 290}}, 369, 294};
}

// Checks that from frame `from` on, a lossless test disc sounds sectors first.. up to (not
// including) end frame by frame, then silence up to `until`. Stops at the first mismatch.
inline void ExpectSectors(const Wav& wav, std::size_t from, int first, int end, std::size_t until,
                          const std::string& what, const DiscMap& map = {}) {
    const std::size_t frames = static_cast<std::size_t>(end - first) * 588;
    ASSERT_LE(from + frames, wav.frames()) << what;
    for (std::size_t i = 0; i < frames; ++i) {
        const int sector = first + static_cast<int>(i / 588);
        const auto j = static_cast<int>(i % 588);
        const std::int16_t l = wav.left(from + i), r = wav.right(from + i);
        std::int16_t wantL = static_cast<std::int16_t>(sector + 1);
        std::int16_t wantR =
            DiscMap::In(map.mono, sector) ? wantL : static_cast<std::int16_t>(-(j + 1));
        if (DiscMap::In(map.silent, sector) || (sector == map.partSector && j >= map.partFrames))
            wantL = wantR = 0;
        ASSERT_TRUE(l == wantL && r == wantR)
            << what << ": frame " << from + i << " should be sector " << sector << " frame " << j
            << " (" << wantL << "," << wantR << "), is " << l << "," << r;
    }
    for (std::size_t f = from + frames; f < until && f < wav.frames(); ++f)
        ASSERT_TRUE(wav.left(f) == 0 && wav.right(f) == 0)
            << what << ": sound after the end at " << f;
}

// The lossy test discs: 0 for silence, else the track whose 1 kHz x (track + 1) tone sounds.
inline int ToneTrack(const Wav& wav, std::size_t from) {
    int crossings = 0, peak = 0;
    for (std::size_t f = from; f < from + 588 && f < wav.frames(); ++f) {
        peak = std::max(peak, std::abs(static_cast<int>(wav.left(f))));
        if (f > from && (wav.left(f - 1) < 0) != (wav.left(f) < 0)) ++crossings;
    }
    if (peak < 1000) return 0;
    return static_cast<int>(std::lround(crossings * 37.5 / 1000.0)) -
           1;  // 588 frames: f / 37.5 crossings
}

// The tone layout of the ogg and mp3 test discs, sector by sector.
inline int ExpectedTone(int sector) {
    if (sector < 80) return 1;
    if (sector >= 90 && sector < 160) return 2;
    if (sector >= 190 && sector < 290) return 3;
    if (sector >= 310 && sector < 370) return 4;
    return 0;
}

// Sectors first..end from frame `from`: each must show its tone, except next to a change of
// tone, where a lossy coder may smear by a sector and anything goes.
inline void ExpectTones(const Wav& wav, std::size_t from, int first, int end,
                        const std::string& what) {
    ASSERT_LE(from + static_cast<std::size_t>(end - first) * 588, wav.frames()) << what;
    for (int s = first; s < end; ++s) {
        const int got = ToneTrack(wav, from + static_cast<std::size_t>(s - first) * 588);
        const int want = ExpectedTone(s);
        const bool edge = ExpectedTone(s - 1) != want || ExpectedTone(s + 1) != want;
        if (!edge) {
            ASSERT_EQ(got, want) << what << ": sector " << s;
        }
    }
}

// Options for an extension used without the program around it.
inline platform::cdrom::ExtensionOptions CdOptions(const std::string& cue, bool headless = true) {
    platform::cdrom::ExtensionOptions options;
    options.headless = headless;
    options.cdrom = cue;
    return options;
}

inline std::unique_ptr<platform::cdrom::Extension> CreateExtension(
    const platform::cdrom::ExtensionOptions& options) {
    auto extension = platform::cdrom::Extension::Create(options);
    EXPECT_TRUE(extension) << extension.error().message;
    return extension ? std::move(*extension) : nullptr;
}

}  // namespace cdtest
