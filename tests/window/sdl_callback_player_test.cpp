// SPDX-License-Identifier: MIT
// window/sdl_callback_player_test.cpp: SDL's own audio thread pulls the real-time player while
// the game's thread sends it requests: what the device heard is the disc, in order, paused and
// resumed where it was told.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sdl/cd_audio_output.h"
#include "support/build_features.h"
#include "support/cd_test_support.h"

namespace {

// The real extension, with a record of what its mixer gave the device (on SDL's thread).
class Recorder final : public platform::cdrom::Extension {
public:
    // Takes over the real extension and passes each call on to it; only Mix adds something of its
    // own.
    explicit Recorder(std::unique_ptr<platform::cdrom::Extension> real) : real_(std::move(real)) {}
    void Int2F(platform::Registers& regs, std::uint8_t* segment, std::uint16_t value,
               std::uint64_t now) override {
        real_->Int2F(regs, segment, value, now);
    }
    bool HasDisc() const override { return real_->HasDisc(); }
    // The real mixer runs before the lock is taken, so the lock covers only the record. Silent
    // callbacks are counted as well, though their frames are not kept.
    void Mix(std::int16_t* stereo, std::size_t frames) override {
        real_->Mix(stereo, frames);
        const std::lock_guard<std::mutex> lock(mutex_);
        ++pulls_;
        for (std::size_t f = 0; f < frames; ++f) {
            if (stereo[2 * f] == 0 && stereo[2 * f + 1] == 0) continue;  // the sounding frames only
            heard_.push_back(stereo[2 * f]);
            heard_.push_back(stereo[2 * f + 1]);
        }
    }
    void Finish(std::uint64_t end) override { real_->Finish(end); }
    std::uint64_t Underruns() const override { return real_->Underruns(); }
    // Returns a copy made under the lock, since the device's thread may be appending to the vector
    // at any moment.
    std::vector<std::int16_t> Heard() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    // Goes on growing through a pause, so the test can use it to see that time has passed for the
    // device.
    std::size_t Pulls() {  // callbacks the device has made
        const std::lock_guard<std::mutex> lock(mutex_);
        return pulls_;
    }

private:
    std::unique_ptr<platform::cdrom::Extension> real_;
    // Guards heard_ and pulls_, which SDL's thread writes and the test's thread reads.
    std::mutex mutex_;
    std::vector<std::int16_t> heard_;
    std::size_t pulls_ = 0;
};

// Start and count default to zero so that pause and resume can be sent by command alone.
void Send(platform::cdrom::Extension& extension, std::vector<std::uint8_t>& memory,
          std::uint8_t command, std::uint32_t start = 0, std::uint32_t count = 0) {
    cdtest::SendRequest(extension, memory, cdtest::kSegment,
                        {.command = command, .address = start, .count = count}, 0);
}

// Must drop the same frames as Recorder::Mix, or the two sequences could not be compared: (0, 0)
// goes, (0, 5) stays.
std::vector<std::int16_t> Sounding(const cdtest::Wav& wav) {
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < wav.frames(); ++f)
        if (wav.left(f) != 0 || wav.right(f) != 0)
            out.insert(out.end(), {wav.left(f), wav.right(f)});
    return out;
}

// Polls every 2 ms and gives up after 60 s, returning false so that the caller's own message tells
// what was missing.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SdlCallbackPlayer, TheDeviceThreadHearsTheDiscInOrderAcrossAPause) {
    FIZZ_SKIP_WITHOUT_SNDFILE();
    cdtest::TempDir dir;
    const std::string cue = cdtest::MakeTestDisc(dir, "flac");
    std::vector<std::uint8_t> memory(65536);
    auto offline = cdtest::CdOptions(cue);
    offline.audioOut = dir / "offline.wav";
    {
        // The reference is finished and destroyed at the end of this scope, before its file is
        // read.
        auto reference = cdtest::CreateExtension(offline);
        Send(*reference, memory, 132, 0, 120);
        reference->Finish(3'000'000);
    }
    const std::vector<std::int16_t> expected = Sounding(cdtest::ReadWav(offline.audioOut));
    // 588 stereo frames make one CD sector, so this asks for over 100 sectors of sound (117600
    // samples): enough for the pause to fall inside.
    ASSERT_GT(expected.size(), 2u * 100 * 588);

    // Has to be set before SDL opens its audio, which is when the driver is chosen.
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that exists everywhere, on its own thread
    ASSERT_EQ(SDL_Init(0), 0);
    Recorder recorder(cdtest::CreateExtension(cdtest::CdOptions(cue, false)));
    platform::sdl::CdAudioOutput output;
    std::string error;
    ASSERT_TRUE(platform::sdl::OpenCdAudio(output, recorder, error)) << error;

    Send(recorder, memory, 132, 0, 120);
    // Waits for about 30 sectors of sound, so that the pause comes in the middle of the play.
    ASSERT_TRUE(WaitFor([&] { return recorder.Heard().size() > 2u * 30 * 588; }))
        << "nothing was heard";
    Send(recorder, memory, 133);  // pause: the device goes on pulling, and hears nothing new
    const std::size_t atPause = recorder.Heard().size();
    const std::size_t pullsAtPause = recorder.Pulls();
    // Four more pulls give a callback already running time to finish, and prove that the device
    // did not stop.
    ASSERT_TRUE(WaitFor([&] { return recorder.Pulls() >= pullsAtPause + 4; }))
        << "the device stopped pulling";
    const std::size_t afterPause = recorder.Heard().size();
    Send(recorder, memory, 136);  // resume where it was
    // At least, not exactly: surplus samples must end the wait and then fail the size check below.
    ASSERT_TRUE(WaitFor([&] { return recorder.Heard().size() >= expected.size(); }))
        << "the play never ended";
    const std::size_t pullsAtEnd = recorder.Pulls();  // a few more: nothing may sound past the end
    ASSERT_TRUE(WaitFor([&] { return recorder.Pulls() >= pullsAtEnd + 4; }))
        << "the device stopped pulling";
    // The device is closed before the final reading and before the recorder is finished, because
    // its thread calls into the recorder.
    platform::sdl::CloseCdAudio(output);
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");

    const std::vector<std::int16_t> heard = recorder.Heard();
    // Two buffers of 1024 stereo frames, 4096 samples in all, may slip in around the pause.
    EXPECT_LE(afterPause - atPause, 2u * 2 * 1024) << "at most the callbacks already under way";
    // Also keeps the index below within both vectors.
    ASSERT_EQ(heard.size(), expected.size());
    // A sample lost or played twice around the pause would shift all that follow, so the first
    // mismatch tells where it happened.
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    recorder.Finish(0);
}

}  // namespace
