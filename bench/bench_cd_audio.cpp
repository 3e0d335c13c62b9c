// SPDX-License-Identifier: MIT
// bench_cd_audio.cpp: CPU time per minute of CD audio from a raw and a FLAC disc, as a ratio to
// copying a minute's bytes; with --underruns=SECONDS, the device underruns of windowed play.
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ratio_report.h"
#include "support/cd_request.h"

#include "platform/cdrom/extension.h"
#include "platform/config/options.h"
#ifdef FIZZ_WITH_SDL
#include "platform/sdl/cd_audio_output.h"
#include "platform/sdl/sdl_machine.h"
#endif

namespace {

// Measures what a minute of CD audio costs in CPU time, or how often the sound device runs dry
// while a window is busy. main first writes one synthetic three-track disc in two forms, then
// either runs the benchmarks or, in a build with the window, plays through SDL. Both ways go
// through Open for a drive and Requests for the play and stop commands. The headless path is
// pushed on by a time stamp, the windowed one by calls to Mix. The temporary folder must outlive
// all of them, since the cue sheets point into it.
constexpr int kRate = 44100;
constexpr int kTracks = 3;
constexpr int kTrackSeconds = 60;  // minute-long tracks, as music is
// A CD has 75 sectors a second, so a track is 4,500 sectors of 588 frames each.
constexpr std::uint32_t kTrackSectors = kTrackSeconds * 75;
constexpr std::uint64_t kMinuteFrames = 60ull * kRate;
// Two 16-bit channels make 4 bytes a frame: 2,646,000 frames are 10,584,000 bytes. The heading
// printed by main spells that number out, so the two must change together.
constexpr std::size_t kMinuteBytes = kMinuteFrames * 4;
constexpr std::uint16_t kSegment = 0x1000;

// Something like music for the encoder: three wandering partials and a little noise.
std::vector<std::int16_t> TrackSamples(int track) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kTrackSeconds) * kRate * 2);
    // The seed depends only on the track number, so every run encodes exactly the same samples and
    // the FLAC timings stay comparable.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(track);
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (int k = 1; k <= 3; ++k)
            v += std::sin(2 * 3.14159265358979 * (110.0 * k * (track + 1)) * t *
                          (1 + 0.01 * std::sin(t * k)));
        // Unsigned arithmetic wraps, which the generator relies on. The upper 16 bits are used
        // below and give n from -0.5 up to just under 0.5.
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(noise >> 16) / 65536.0 - 0.5;
        // Three partials reach at most 3, so the peak is 6000 * 3 + 800 * 0.5 = 18,400, well
        // inside 16 bits; larger factors need that sum checked again.
        const auto l = static_cast<std::int16_t>(std::lround(6000 * v + 800 * n));
        out[2 * i] = l;
        // The right channel is a quieter copy with its own share of noise, so the two channels are
        // alike but not equal.
        out[2 * i + 1] = static_cast<std::int16_t>(l / 2 + 300 * n);
    }
    return out;
}

// dir is the folder that main removes at the end; bin and flac are the paths of the two cue
// sheets, not of the audio itself.
struct BenchDiscs {
    std::string dir, bin, flac;
};

// Writes the same samples twice: all tracks end to end in one raw file, and one FLAC file a track.
// Returns false when the folder, a FLAC file or the raw data cannot be written.
bool MakeDiscs(BenchDiscs& discs) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fizz-bench-cd-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
    // call.
    if (!mkdtemp(pattern.data())) return false;
    discs.dir = pattern;
    discs.bin = discs.dir + "/raw.cue";
    discs.flac = discs.dir + "/flac.cue";
    std::ofstream raw(discs.dir + "/disc.bin", std::ios::binary);
    // The raw sheet names its file once, before the loop; the FLAC sheet starts empty because each
    // track adds a FILE line of its own.
    std::string binCue = "FILE \"disc.bin\" BINARY\n", flacCue;
    for (int t = 0; t < kTracks; ++t) {
        const std::vector<std::int16_t> samples = TrackSamples(t);
        raw.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * 2));
        char line[96];
        // The index is the track's start within the shared file, as minutes, seconds and sectors:
        // the third track (t = 2) starts at 120 s, written 02:00:00.
        std::snprintf(line, sizeof line, "TRACK %02d AUDIO\nINDEX 01 %02u:%02u:00\n", t + 1,
                      t * kTrackSeconds / 60, t * kTrackSeconds % 60);
        binCue += line;
        const std::string name = "track" + std::to_string(t + 1) + ".flac";
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((discs.dir + "/" + name).c_str(), SFM_WRITE, &info);
        if (!f) return false;
        // This call counts frames, not samples, hence the division by the two channels.
        sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
        sf_close(f);
        std::snprintf(line, sizeof line, "TRACK %02d AUDIO\nINDEX 01 00:00:00\n", t + 1);
        flacCue += "FILE \"" + name + "\" FLAC\n" + line;
    }
    std::ofstream(discs.bin) << binCue;
    std::ofstream(discs.flac) << flacCue;
    return static_cast<bool>(raw);
}

// A device request in a segment of our own, as the program sends it.
struct Requests {
    // A full 64 KB, so any 16-bit offset in the segment stays inside the buffer.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536);

    // start and count are sectors and matter for a play only; us is the machine time at which the
    // drive gets the request.
    void Send(platform::cdrom::Extension& extension, std::uint64_t us, std::uint8_t command,
              std::uint32_t start = 0, std::uint32_t count = 0) {
        const bool play = command == 132;  // the others carry a transfer address, 1000:0000
        cdtest::SendRequest(extension, memory, kSegment,
                            {.command = command,
                             .address = play ? start : cdtest::FarAddress(kSegment, 0),
                             .count = play ? count : 0},
                            us);
    }
    void Play(platform::cdrom::Extension& e, std::uint64_t us, std::uint32_t start,
              std::uint32_t count) {
        Send(e, us, 132, start, count);
    }
    void Stop(platform::cdrom::Extension& e, std::uint64_t us) { Send(e, us, 133); }
};

// Prints the reason and returns null when the drive cannot be created, so callers must test the
// result. With headless false, no sink is passed and the audio is fetched through Mix.
std::unique_ptr<platform::cdrom::Extension> Open(const std::string& cue, bool headless,
                                                 const std::string& out = {}) {
    platform::cdrom::ExtensionOptions options;
    options.headless = headless;
    options.cdrom = cue;
    options.audioOut = out;
    auto extension = platform::cdrom::Extension::Create(options);
    if (!extension) {
        std::fprintf(stderr, "%s\n", extension.error().message.c_str());
        return nullptr;
    }
    return std::move(*extension);
}

void BM_CopyMinute(benchmark::State& state) {
    // Both buffers are filled before the loop, so the first touch of their pages is not charged to
    // the copy.
    std::vector<std::uint8_t> from(kMinuteBytes, 7), to(kMinuteBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kMinuteBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMinuteBytes));
}

// Headless: the drive moved on by machine time renders a minute into --audio-out.
void BM_HeadlessMinute(benchmark::State& state, const std::string& cue, const std::string& sink) {
    for (auto _ : state) {
        // Opening the disc is kept out of the timing; every iteration gets a fresh drive, so none
        // starts with audio decoded by the one before.
        state.PauseTiming();
        auto extension = Open(cue, true, sink);
        Requests requests;
        state.ResumeTiming();
        if (!extension) {
            state.SkipWithError("disc");
            return;
        }
        // The play covers all three minutes, so it cannot run out within the one minute measured.
        requests.Play(*extension, 0, 0, kTracks * kTrackSectors);
        // The end time is in microseconds: 60,000,000 is one minute after the play at time 0.
        extension->Finish(60'000'000);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMinuteBytes));
}

// Window: the decoder thread fills the ring, the device side drains a minute from it (both
// threads' CPU counted; waiting for the decoder sleeps).
void BM_DeviceMinute(benchmark::State& state, const std::string& cue) {
    std::vector<std::int16_t> block(2 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        auto extension = Open(cue, false);
        Requests requests;
        state.ResumeTiming();
        if (!extension) {
            state.SkipWithError("disc");
            return;
        }
        requests.Play(*extension, 0, 0, kTracks * kTrackSectors);
        std::uint64_t heard = 0;
        // Counts audio received rather than calls made. With full blocks the loop ends after 2,584
        // of them, 16 frames past the minute.
        while (heard < kMinuteFrames) {
            extension->Mix(block.data(), 1024);
            // Frames at the block's end with both channels zero count as not delivered: if the
            // last 324 of 1,024 are silent, heard grows by 700. The scan stops at the first
            // sounding frame from the end, so silence inside the block still counts.
            std::size_t got = 1024;
            while (got > 0 && block[2 * got - 1] == 0 && block[2 * got - 2] == 0) --got;
            heard += got;
            if (got < 1024) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        extension->Finish(0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMinuteBytes));
}

#ifdef FIZZ_WITH_SDL
// Counts what the device takes, and passes everything on.
class CountingExtension final : public platform::cdrom::Extension {
public:
    // Only a reference is kept, so the wrapped drive must outlive this object.
    explicit CountingExtension(platform::cdrom::Extension& inner) : inner_(inner) {}
    void Int2F(platform::Registers& regs, std::uint8_t* segment, std::uint16_t value,
               std::uint64_t us) override {
        inner_.Int2F(regs, segment, value, us);
    }
    bool HasDisc() const override { return inner_.HasDisc(); }
    void Mix(std::int16_t* stereo, std::size_t frames) override {
        inner_.Mix(stereo, frames);
        // Adds the frames asked for, whether or not the inner drive had audio for them; shortfalls
        // show in Underruns instead. The counter is atomic so that another thread may read it.
        mixed_ += frames;
    }
    void Finish(std::uint64_t endUs) override { inner_.Finish(endUs); }
    std::uint64_t Underruns() const override { return inner_.Underruns(); }
    std::uint64_t Mixed() const { return mixed_; }

private:
    platform::cdrom::Extension& inner_;
    std::atomic<std::uint64_t> mixed_{0};
};

// A window running game-like frames (a 4 ms wait and a whole-screen write each) while the CD
// plays through SDL's audio device; P's stop-stop-play every 20 s.
int MeasureUnderruns(const std::string& cue, int seconds) {
    platform::Options windowOptions;
    auto machine = platform::CreateSdlMachine(windowOptions).value();
    auto inner = Open(cue, false);
    if (!inner) return 1;
    // The device is given the wrapper, not the drive itself, so each block it takes is counted.
    CountingExtension extension(*inner);
    platform::sdl::CdAudioOutput audio;
    std::string error;
    if (!platform::sdl::OpenCdAudio(audio, extension, error)) {
        std::fprintf(stderr, "no audio device: %s\n", error.c_str());
        return 1;
    }
    Requests requests;
    requests.Play(extension, 0, 0, kTracks * kTrackSectors);
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t frame = 0;
    int changes = 0;
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds || machine->QuitAsked()) break;
        // Compares with the next multiple of 20 s, so a late frame does not shift later changes. A
        // 120 s run makes five, at 20, 40, 60, 80 and 100 s.
        if (elapsed >= 20.0 * (changes + 1)) {
            ++changes;
            requests.Stop(extension, 0);
            requests.Stop(extension, 0);
            const auto track = static_cast<std::uint32_t>(changes % kTracks);
            // Plays from the chosen track to the disc's end: change 1 starts at sector 4,500 with
            // 9,000 left. Even the last track lasts 60 s, longer than the gap between changes.
            requests.Play(extension, 0, track * kTrackSectors, (kTracks - track) * kTrackSectors);
        }
        std::memset(machine->VideoMemory(), static_cast<int>(frame++ & 0xFF), 64000);
        machine->VideoMemoryWritten();
        machine->PollKeyboard();
        machine->WaitMs(4);
    }
    platform::sdl::CloseCdAudio(audio);
    const double played = static_cast<double>(extension.Mixed()) / kRate;
    std::printf(
        "windowed play: %.1f s of audio through the device, %d track changes, %llu underruns\n",
        played, changes, static_cast<unsigned long long>(extension.Underruns()));
    extension.Finish(0);
    // Success needs no underrun and over nine tenths of the time asked for, 108 s of 120, so
    // closing the window early or a stalled device fails the run.
    return played > 0.9 * seconds && extension.Underruns() == 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    BenchDiscs discs;
    if (!MakeDiscs(discs)) {
        std::fprintf(stderr, "bench_cd_audio: cannot write the test discs\n");
        return 1;
    }
    int result = 0;
    if (argc >= 2 && std::strncmp(argv[1], "--underruns", 11) == 0) {
#ifdef FIZZ_WITH_SDL
        // "--underruns=45" gives 45 s; the bare option, a zero or text that is not a number gives
        // 120.
        const int seconds = argv[1][11] == '=' ? std::atoi(argv[1] + 12) : 120;
        result = MeasureUnderruns(discs.flac, seconds > 0 ? seconds : 120);
#else
        std::fprintf(stderr, "bench_cd_audio: built without the window\n");
        result = 1;
#endif
    } else {
        benchmark::RegisterBenchmark("BM_CopyMinute", BM_CopyMinute)->Unit(benchmark::kMillisecond);
        const std::string sink = "/dev/null";
        benchmark::RegisterBenchmark("BM_HeadlessMinute/raw", BM_HeadlessMinute, discs.bin, sink)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_HeadlessMinute/flac", BM_HeadlessMinute, discs.flac, sink)
            ->Unit(benchmark::kMillisecond);
        // The library's default counts the main thread alone, which would leave the decoder's work
        // out.
        benchmark::RegisterBenchmark("BM_DeviceMinute/raw", BM_DeviceMinute, discs.bin)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("BM_DeviceMinute/flac", BM_DeviceMinute, discs.flac)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::Initialize(&argc, argv);
        bench::RatioReporter reporter(isatty(STDOUT_FILENO)
                                          ? benchmark::ConsoleReporter::OO_ColorTabular
                                          : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        const auto copy = reporter.times.find("BM_CopyMinute");
        // A filter on the command line can leave the copy out; then there is nothing to divide by
        // and no table is printed.
        if (copy != reporter.times.end() && copy->second > 0) {
            std::printf(
                "\nCPU time per minute of audio, as a ratio to copying its 10,584,000 bytes:\n");
            for (const std::string& name : reporter.order)
                if (name.rfind("BM_CopyMinute", 0) != 0 && name.rfind("BM_Memcpy", 0) != 0)
                    std::printf("  %-28s %8.2f ms  %8.1f x copy\n", name.c_str(),
                                1000 * reporter.times[name], reporter.times[name] / copy->second);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(discs.dir, ec);
    return result;
}
