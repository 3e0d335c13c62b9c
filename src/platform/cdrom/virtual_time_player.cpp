// SPDX-License-Identifier: MIT
// platform/cdrom/virtual_time_player.cpp: the headless drive, moved on by machine time, rendered to --audio-out.
#include <algorithm>
#include <vector>
#include "platform/base/audio_volume.h"
#include "platform/cdrom/player.h"

namespace platform::cdrom {
namespace {

// Moves a drive through machine time without an audio device and records its sound when there is a
// WAV writer. Request and Finish convert their time to an absolute frame, and RenderTo catches up
// from rendered_, playing and then filling with silence. A time earlier than one already rendered
// moves nothing. There is no lock, so calls must not overlap.
constexpr std::size_t kChunkFrames = 4096;

class VirtualTimePlayer final : public Player {
public:
    VirtualTimePlayer(Disc* disc, std::unique_ptr<WavWriter> wav, const Drive& drive,
                      unsigned volume)
        : disc_(disc),
          wav_(std::move(wav)),
          drive_(drive),
          chunk_(kChunkFrames * 2),
          volume_(volume) {}

    void Request(std::uint64_t nowUs, const std::function<void(Drive&)>& request) override {
        // Catching up first makes the request act on the drive as it stands at nowUs, so audio due
        // before a stop is still written. After Finish a request changes the drive but no time
        // passes.
        if (!finished_) RenderTo(FrameAtUs(nowUs));
        request(drive_);
    }

    void Mix(std::int16_t* stereo, std::size_t frames) override {
        std::fill(stereo, stereo + frames * 2, std::int16_t{0});
    }

    void Finish(std::uint64_t endUs) override {
        if (finished_) return;
        RenderTo(FrameAtUs(endUs));
        finished_ = true;
        if (wav_) wav_->Close();
    }

    std::uint64_t Underruns() const override { return 0; }

private:
    bool Writing() const { return wav_ && wav_->IsOpen() && !wav_->Full(); }

    void RenderTo(std::uint64_t frame) {
        while (rendered_ < frame) {
            const std::uint64_t due = frame - rendered_;
            const std::uint64_t sounding = std::min(due, FramesLeft(drive_));
            // With 10,000 frames due and 6,000 left to play, a recording run writes 4,096 and
            // 1,904 frames of audio, then 4,000 of silence in this branch.
            if (sounding == 0) {
                if (Writing()) wav_->AppendSilence(due);
                rendered_ = frame;
                return;
            }
            // chunk_ holds only kChunkFrames, which limits a decoding step. When nothing is
            // written there is nothing to decode, and the drive can jump the whole distance at
            // once.
            const std::uint64_t n =
                Writing() ? std::min<std::uint64_t>(sounding, kChunkFrames) : sounding;
            if (Writing() && disc_) {
                ReadFrames(*disc_, drive_.position, chunk_.data(), static_cast<std::size_t>(n));
                // The WAV file is this machine's loudspeaker: the volume is applied on the way.
                ApplyVolume(chunk_.data(), static_cast<std::size_t>(n) * 2, volume_);
                wav_->Append(chunk_.data(), static_cast<std::size_t>(n));
            }
            // Must follow ReadFrames, which reads from the position this call moves on.
            AdvancePlay(drive_, n);
            rendered_ += n;
        }
    }

    Disc* disc_;
    std::unique_ptr<WavWriter> wav_;
    Drive drive_;
    std::vector<std::int16_t> chunk_;
    std::uint64_t rendered_ = 0;  // frames of machine time the drive has been moved through
    bool finished_ = false;
    unsigned volume_;
};

}  // namespace

std::unique_ptr<Player> MakeVirtualTimePlayer(Disc* disc, std::unique_ptr<WavWriter> wav,
                                              const Drive& drive, unsigned volume) {
    return std::make_unique<VirtualTimePlayer>(disc, std::move(wav), drive, volume);
}

}  // namespace platform::cdrom
