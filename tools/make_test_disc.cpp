// SPDX-License-Identifier: MIT
// tools/make_test_disc.cpp: writes small disc images whose audio says which sector it is, for the CD tests.
//
// Lossless discs (bin, wav, flac, data): in the frame j (0..587) of the disc's sector s the left
// sample is s + 1 and the right one -(j + 1); a mono file holds the left sample only. Silence
// is 0. Lossy discs (ogg, mp3) have the wav disc's layout, with a sine of 1 kHz x (track + 1)
// where the lossless disc has samples, so a test can tell the tracks apart within a sector.
//
//   bin   disc.bin: track 1 at 0, 2 at 125 (INDEX 00 at 100), 3 at 265 (INDEX 00 at 250), lead-out 400
//   wav   a.wav: 1 at 0, 2 at 90 (INDEX 00 at 80); b.wav (mono): 3 at 190 after PREGAP 30;
//         c.wav (59.5 sectors): 4 at 310 after PREGAP 20, then POSTGAP 10; lead-out 380
//   flac, ogg, mp3   the wav disc in that format
//   data  data.bin: 1 MODE1/2352 at 0, 2 at 85 (INDEX 00 at 60), 3 at 160, 4 MODE1/2048 at 240,
//         lead-out 280
#if FIZZ_WITH_SNDFILE  // the compressed discs; a build without it makes bin and data only
#include <sndfile.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFramesPerSector = 588;
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

enum class Content { Encoded, Tone };

// One run of a file's sectors: the disc sectors it holds and what sounds there.
struct Run {
    int firstSector = 0;  // disc sector of the run's first sector
    int sectors = 0;
    int tone = 0;  // track number for Content::Tone; 0: silence
    bool silent = false;
};

void EncodedSector(int sector, std::vector<std::int16_t>& out, int channels, int frames) {
    for (int j = 0; j < frames; ++j) {
        out.push_back(static_cast<std::int16_t>(sector + 1));
        if (channels == 2) out.push_back(static_cast<std::int16_t>(-(j + 1)));
    }
}

// Samples of a file made of runs; the last run may stop partway into its last sector.
std::vector<std::int16_t> Samples(const std::vector<Run>& runs, int channels, Content content,
                                  int lastFrames = kFramesPerSector) {
    std::vector<std::int16_t> out;
    long frameInFile = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        for (int s = 0; s < run.sectors; ++s) {
            const bool last = r + 1 == runs.size() && s + 1 == run.sectors;
            const int frames = last ? lastFrames : kFramesPerSector;
            if (run.silent) {
                out.insert(out.end(), static_cast<std::size_t>(frames * channels), std::int16_t{0});
            } else if (content == Content::Encoded) {
                EncodedSector(run.firstSector + s, out, channels, frames);
            } else {
                const double hz = 1000.0 * (run.tone + 1);
                for (int j = 0; j < frames; ++j) {
                    const double t = static_cast<double>(frameInFile + j) / kRate;
                    const auto v =
                        static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * kPi * hz * t)));
                    for (int c = 0; c < channels; ++c) out.push_back(v);
                }
            }
            frameInFile += frames;
        }
    }
    return out;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool WriteRaw(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void AppendPcm(std::vector<std::uint8_t>& bytes, const std::vector<std::int16_t>& samples) {
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
}

#if FIZZ_WITH_SNDFILE
bool WriteSound(const std::filesystem::path& path, int format, int channels,
                const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_test_disc: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    bool ok = false;
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        ok = sf_writef_short(file, samples.data(), frames) == frames;
    } else {  // libsndfile 1.2.0's MP3 encoder garbles 16-bit input; floats go through intact
        std::vector<float> floats(samples.begin(), samples.end());
        for (float& f : floats) f /= 32768.0f;
        ok = sf_writef_float(file, floats.data(), frames) == frames;
    }
    return sf_close(file) == 0 && ok;
}
#endif

bool MakeBin(const std::filesystem::path& dir) {
    std::vector<std::uint8_t> bytes;
    AppendPcm(bytes, Samples({{0, 400, 0, false}}, 2, Content::Encoded));
    return WriteRaw(dir / "disc.bin", bytes) &&
           WriteText(dir / "disc.cue",
                     "REM three tracks in one raw file, gaps kept in the file\r\n"
                     "FILE \"disc.bin\" BINARY\r\n"
                     "  TRACK 01 AUDIO\r\n"
                     "    INDEX 01 00:00:00\r\n"
                     "  TRACK 02 AUDIO\r\n"
                     "    INDEX 00 00:01:25\r\n"
                     "    INDEX 01 00:01:50\r\n"
                     "  TRACK 03 AUDIO\r\n"
                     "    INDEX 00 00:03:25\r\n"
                     "    INDEX 01 00:03:40\r\n");
}

#if FIZZ_WITH_SNDFILE
// The wav disc's layout in any libsndfile format; gaps inside a.wav are silent for tones.
bool MakeFiles(const std::filesystem::path& dir, const std::string& ext, const std::string& type,
               int format, Content content) {
    const bool tone = content == Content::Tone;
    const std::vector<Run> a{{0, 80, 1, false}, {80, 10, 0, tone}, {90, 70, 2, false}};
    const std::vector<Run> b{{190, 100, 3, false}};
    const std::vector<Run> c{{310, 60, 4, false}};
    return WriteSound(dir / ("a." + ext), format, 2, Samples(a, 2, content)) &&
           WriteSound(dir / ("b." + ext), format, 1, Samples(b, 1, content)) &&
           WriteSound(dir / ("c." + ext), format, 2,
                      Samples(c, 2, content, kFramesPerSector / 2)) &&
           WriteText(dir / "disc.cue", "FILE \"a." + ext + "\" " + type +
                                           "\n"
                                           "  TRACK 01 AUDIO\n"
                                           "    TITLE \"first\"\n"
                                           "    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n"
                                           "    INDEX 00 00:01:05\n"
                                           "    INDEX 01 00:01:15\n"
                                           "FILE \"b." +
                                           ext + "\" " + type +
                                           "\n"
                                           "  TRACK 03 AUDIO\n"
                                           "    PREGAP 00:00:30\n"
                                           "    INDEX 01 00:00:00\n"
                                           "FILE \"c." +
                                           ext + "\" " + type +
                                           "\n"
                                           "  TRACK 04 AUDIO\n"
                                           "    PREGAP 00:00:20\n"
                                           "    INDEX 01 00:00:00\n"
                                           "    POSTGAP 00:00:10\n");
}
#endif

bool MakeData(const std::filesystem::path& dir) {
    std::vector<std::uint8_t> bytes(60 * 2352, 0xA5);  // track 1: data in raw sectors
    AppendPcm(bytes, Samples({{60, 180, 0, false}}, 2, Content::Encoded));
    bytes.insert(bytes.end(), 40 * 2048, 0x5A);  // track 4: data in cooked sectors
    return WriteRaw(dir / "data.bin", bytes) && WriteText(dir / "disc.cue",
                                                          "FILE \"data.bin\" BINARY\n"
                                                          "  TRACK 01 MODE1/2352\n"
                                                          "    INDEX 01 00:00:00\n"
                                                          "  TRACK 02 AUDIO\n"
                                                          "    INDEX 00 00:00:60\n"
                                                          "    INDEX 01 00:01:10\n"
                                                          "  TRACK 03 AUDIO\n"
                                                          "    INDEX 01 00:02:10\n"
                                                          "  TRACK 04 MODE1/2048\n"
                                                          "    INDEX 01 00:03:15\n");
}

bool Make(std::string_view kind, const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_test_disc: %s: %s\n", dir.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    if (kind == "bin") return MakeBin(dir);
    if (kind == "data") return MakeData(dir);
#if FIZZ_WITH_SNDFILE
    if (kind == "wav")
        return MakeFiles(dir, "wav", "WAVE", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Content::Encoded);
    if (kind == "flac")
        return MakeFiles(dir, "flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Content::Encoded);
    if (kind == "ogg")
        return MakeFiles(dir, "ogg", "OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS, Content::Tone);
    if (kind == "mp3")
        return MakeFiles(dir, "mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                         Content::Tone);
#else
    std::fprintf(stderr, "make_test_disc: %.*s: built without libsndfile, only bin and data\n",
                 static_cast<int>(kind.size()), kind.data());
#endif
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kKinds[] = {"bin", "wav", "flac", "ogg", "mp3", "data"};
    bool known = false;
    if (argc == 3) {
        for (std::string_view k : kKinds)
            known = known || k == argv[1] || std::string_view(argv[1]) == "all";
    }
    if (!known) {
        std::fprintf(stderr, "usage: make_test_disc bin|wav|flac|ogg|mp3|data|all DIR\n");
        return 64;
    }
    const std::filesystem::path dir = argv[2];
    if (std::string_view(argv[1]) != "all") {
        if (!Make(argv[1], dir)) return 1;
    } else {
        for (std::string_view k : kKinds)
            if (!Make(k, dir / std::string(k))) return 1;
    }
    return 0;
}
