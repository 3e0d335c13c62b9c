// SPDX-License-Identifier: MIT
// tests/unit/cdaudio/audio_output_test.cpp: what the drive sounds, read back sector by sector from its output.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/build_features.h"
#include "support/cd_test_support.h"

namespace {

using cdtest::ExpectSectors;
using cdtest::FrameAt;

// Sends PLAY, STOP and RESUME packets at given machine times.
struct Deck {
    std::unique_ptr<platform::cdrom::Extension> extension;
    // 64 KiB, as much as one real-mode segment spans, passed along with each request.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536);

    explicit Deck(const platform::cdrom::ExtensionOptions& options)
        : extension(cdtest::CreateExtension(options)) {}

    void Send(std::uint64_t us, std::uint8_t command, std::uint32_t start = 0,
              std::uint32_t count = 0) {
        // Only PLAY, 132, uses start and count, both in sectors. For STOP, 133, and RESUME, 136,
        // the arguments are ignored and the count goes as 0.
        const bool play = command == 132;  // the others carry a transfer address, 2000:0300
        cdtest::SendRequest(*extension, memory, cdtest::kSegment,
                            {.command = command,
                             .address = play ? start : cdtest::FarAddress(cdtest::kSegment, 0x0300),
                             .count = play ? count : 0},
                            us);
    }
    void Play(std::uint64_t us, std::uint32_t start, std::uint32_t count) {
        Send(us, 132, start, count);
    }
    void Stop(std::uint64_t us) { Send(us, 133); }
    void Resume(std::uint64_t us) { Send(us, 136); }
};

class AudioOut : public ::testing::Test {
protected:
    cdtest::TempDir dir;

    platform::cdrom::ExtensionOptions Options(const std::string& kind) {
        auto options = cdtest::CdOptions(cdtest::MakeTestDisc(dir, kind));
        // Named after the kind of disc, so each round of a loop over kinds writes and reads its
        // own file.
        options.audioOut = dir / (kind + ".wav");
        return options;
    }
};

TEST_F(AudioOut, APlayRunsAcrossTrackBoundariesToTheLeadOut) {
    for (const char* kind : {"bin", "wav", "flac"}) {
        if (!cdtest::CanPlayKind(kind)) continue;  // a build without libsndfile
        const auto options = Options(kind);
        Deck deck(options);
        // Times are in microseconds of machine time. At 75 sectors a second the longer disc, 400
        // sectors, lasts 5.33 s, so this play ends by 5.43 s and leaves silence at the end of the
        // 7 s file.
        deck.Play(100'000, 0, 100000);  // far past the lead-out: the drive stops there
        // Finish fills the output up to the given time, which fixes its length; the file is read
        // only after that.
        deck.extension->Finish(7'000'000);
        const cdtest::Wav wav = cdtest::ReadWav(options.audioOut);
        ASSERT_EQ(wav.frames(), FrameAt(7'000'000)) << kind;
        const auto map = std::string(kind) == "bin" ? cdtest::BinDiscMap() : cdtest::FilesDiscMap();
        // The lead-out is at sector 400 on the bin disc and at 380 on those made of separate
        // files.
        const int leadOut = std::string(kind) == "bin" ? 400 : 380;
        // An empty sector range, 0 to 0, leaves only silence to expect up to the given frame.
        ExpectSectors(wav, 0, 0, 0, FrameAt(100'000), std::string(kind) + " before the play");
        ExpectSectors(wav, FrameAt(100'000), 0, leadOut, wav.frames(), kind, map);
    }
}

TEST_F(AudioOut, LossyDiscsPlayTheirTracksInPlace) {
    FIZZ_SKIP_WITHOUT_SNDFILE();
    for (const char* kind : {"ogg", "mp3"}) {
        const auto options = Options(kind);
        Deck deck(options);
        deck.Play(0, 0, 380);
        deck.extension->Finish(6'000'000);
        const cdtest::Wav wav = cdtest::ReadWav(options.audioOut);
        // Lossy coding does not give back the exact samples, so these discs are checked by tone
        // and not sample by sample.
        cdtest::ExpectTones(wav, 0, 0, 380, kind);
        // 588 frames make a sector, so this starts at the first frame after the play. Sector 440
        // falls at 5.87 s, still inside the 6 s of output.
        cdtest::ExpectTones(wav, 380 * 588, 380, 440, std::string(kind) + " after the lead-out");
    }
}

TEST_F(AudioOut, StopsPauseThenDiscardAndPlaysReplace) {
    const auto options = Options("bin");
    Deck deck(options);
    deck.Play(0, 125, 50);  // ends at its end sector, 175, after 2/3 s
    // One second of play up to the stop covers 75 sectors, which is where the pause position comes
    // from.
    deck.Play(1'000'000, 0, 400);
    deck.Stop(2'000'000);            // pauses at sector 75
    deck.Resume(3'000'000);          // and goes on from there
    deck.Play(3'500'000, 265, 400);  // replaces the running play
    deck.Stop(4'000'000);
    deck.Stop(4'100'000);    // discards the paused position
    deck.Resume(4'500'000);  // so nothing resumes
    deck.extension->Finish(6'000'000);
    const cdtest::Wav wav = cdtest::ReadWav(options.audioOut);
    ExpectSectors(wav, 0, 125, 175, FrameAt(1'000'000), "a play of 50 sectors");
    ExpectSectors(wav, FrameAt(1'000'000), 0, 75, FrameAt(3'000'000), "up to the pause");
    // Half a second is 37.5 sectors, so the last whole one ends at 75 + 37 = 112; the half sector
    // after it is cut by the next play.
    ExpectSectors(wav, FrameAt(3'000'000), 75, 112, 0,
                  "resumed");  // 37.5 sectors until the new play
    // Again 37.5 sectors before the stop: 265 + 37 = 302.
    ExpectSectors(wav, FrameAt(3'500'000), 265, 302, 0, "the new play");
    // Silence to the end of the file shows that the resume at 4.5 s found no position to go on
    // from.
    ExpectSectors(wav, FrameAt(4'000'000), 0, 0, wav.frames(), "stopped twice");
}

TEST_F(AudioOut, DataTracksSoundNothing) {
    const auto options = Options("data");
    Deck deck(options);
    // Of the 1000 sectors asked for only 160 to 240 are played: 80 sectors, about 1.07 s, over
    // before the next request at 2 s.
    deck.Play(0, 160, 1000);       // the audio run ends where track 4's data begins
    deck.Play(2'000'000, 0, 100);  // refused: nothing sounds, and the old play had ended anyway
    deck.extension->Finish(3'000'000);
    const cdtest::Wav wav = cdtest::ReadWav(options.audioOut);
    ExpectSectors(wav, 0, 160, 240, wav.frames(), "track 3 up to the data track");
}

TEST_F(AudioOut, WithoutADiscTheOutputIsSilence) {
    // Built by hand because there is no disc to name; the file still gets its full length from the
    // time given to Finish.
    platform::cdrom::ExtensionOptions options;
    options.headless = true;
    options.audioOut = dir / "silence.wav";
    auto extension = cdtest::CreateExtension(options);
    extension->Finish(1'234'567);
    const cdtest::Wav wav = cdtest::ReadWav(options.audioOut);
    EXPECT_EQ(wav.frames(), FrameAt(1'234'567));
    ExpectSectors(wav, 0, 0, 0, wav.frames(), "no disc");
}

TEST_F(AudioOut, OutputFilesThatCannotBeWrittenAreRefused) {
    auto options = Options("bin");
    options.audioOut = dir / "no/such/dir/out.wav";
    // Create is called directly here, since the failure it returns is what the test looks at.
    auto made = platform::cdrom::Extension::Create(options);
    ASSERT_FALSE(made);
    // The message names the option with its value and then gives the system's own words for the
    // error.
    EXPECT_EQ(made.error().message,
              "--audio-out=" + options.audioOut + ": No such file or directory");
    // Cleared so that the second failure can come only from the log file.
    options.audioOut.clear();
    options.cdLog = dir / "no/such/dir/cd.log";
    made = platform::cdrom::Extension::Create(options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "--cd-log=" + options.cdLog + ": No such file or directory");
}

// Frames that are not silence: the disc's gaps left out.
cdtest::Wav Sounding(const cdtest::Wav& wav) {
    cdtest::Wav out;
    // A frame stays if either channel sounds. Both recordings go through this filter, so silent
    // frames of the disc itself drop out of both alike and the comparison stays fair.
    for (std::size_t f = 0; f < wav.frames(); ++f)
        if (wav.left(f) != 0 || wav.right(f) != 0) {
            out.samples.push_back(wav.left(f));
            out.samples.push_back(wav.right(f));
        }
    return out;
}

bool Silent(const std::vector<std::int16_t>& block) {
    return std::all_of(block.begin(), block.end(), [](std::int16_t s) { return s == 0; });
}

// The windowed drive: whatever the device takes is the disc's audio in order, never repeated
// or skipped, even when the decoder falls behind (that gives silence, not a jump).
TEST_F(AudioOut, TheDeviceHearsEveryFrameOnceAndInOrder) {
    FIZZ_SKIP_WITHOUT_SNDFILE();
    const std::string cue = cdtest::MakeTestDisc(dir, "flac");
    auto offline = cdtest::CdOptions(cue);
    offline.audioOut = dir / "offline.wav";
    {
        // The inner scope ends this deck, and with it the output file, before the file is read as
        // the reference.
        Deck deck(offline);
        deck.Play(0, 0, 380);
        deck.extension->Finish(6'000'000);
    }
    const cdtest::Wav expected = Sounding(cdtest::ReadWav(offline.audioOut));
    // At least 300 of the 380 sectors must sound; a reference that was empty or nearly so would
    // make the comparison below prove nothing.
    ASSERT_GT(expected.frames(), 300u * 588);

    Deck deck(cdtest::CdOptions(cue, false));
    deck.Play(0, 0, 380);
    cdtest::Wav heard;
    // 1024 stereo frames, two samples each.
    std::vector<std::int16_t> block(2 * 1024);
    bool paused = false;
    // Bounds the loop if the decoder stalls; the frame counts then differ and the test fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (heard.frames() < expected.frames() && std::chrono::steady_clock::now() < deadline) {
        deck.extension->Mix(block.data(), 1024);
        // Zeros given while the decoder is behind are dropped here, so being late costs nothing
        // but a lost or repeated frame still shows.
        const cdtest::Wav got = Sounding(cdtest::Wav{block});
        heard.samples.insert(heard.samples.end(), got.samples.begin(), got.samples.end());
        // Pauses once, after more than 100 sectors. The five silent blocks add nothing to what was
        // heard, so the comparison also shows whether the resume went on at the very next frame.
        if (!paused && heard.frames() > 100 * 588) {
            paused = true;
            deck.Stop(0);
            for (int i = 0; i < 5; ++i) {
                deck.extension->Mix(block.data(), 1024);
                ASSERT_TRUE(Silent(block)) << "paused";
            }
            deck.Resume(0);
        }
        // Gives the decoder time to run. A block lasts about 23 ms when played, so the test still
        // takes audio far faster than a real device would.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The counts are compared first, as the loop below reads both recordings by the same index.
    ASSERT_EQ(heard.frames(), expected.frames());
    for (std::size_t f = 0; f < heard.frames(); ++f)
        ASSERT_TRUE(heard.left(f) == expected.left(f) && heard.right(f) == expected.right(f))
            << "frame " << f;
    deck.extension->Mix(block.data(), 1024);
    EXPECT_TRUE(Silent(block)) << "after the lead-out";
    // Stopping twice after the play has ended must not bring back any sound.
    deck.Stop(0);
    deck.Stop(0);
    deck.extension->Mix(block.data(), 1024);
    EXPECT_TRUE(Silent(block));
    deck.extension->Finish(0);
}

}  // namespace
