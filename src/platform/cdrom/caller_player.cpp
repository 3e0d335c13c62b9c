// SPDX-License-Identifier: MIT
// platform/cdrom/caller_player.cpp: the drive for builds without threads: each Mix decodes what it hands out.
#include <algorithm>
#include "platform/cdrom/player.h"

namespace platform::cdrom {
namespace {

class CallerPlayer final : public Player {
public:
    CallerPlayer(Disc& disc, const Drive& drive) : disc_(disc), drive_(drive) {}

    void Request(std::uint64_t, const std::function<void(Drive&)>& request) override {
        request(drive_);
    }

    // Runs on the machine's own thread, from its waits: nothing else touches the drive meanwhile.
    void Mix(std::int16_t* stereo, std::size_t frames) override {
        std::size_t done = 0;
        if (drive_.state == AudioState::Playing) {
            done = static_cast<std::size_t>(std::min<std::uint64_t>(frames, FramesLeft(drive_)));
            ReadFrames(disc_, drive_.position, stereo, done);
            AdvancePlay(drive_, done);
        }
        std::fill(stereo + done * 2, stereo + frames * 2, std::int16_t{0});
    }

    void Finish(std::uint64_t) override {}
    std::uint64_t Underruns() const override { return 0; }
    std::uint32_t Generation() const override { return drive_.generation; }

private:
    Disc& disc_;
    Drive drive_;
};

}  // namespace

std::unique_ptr<Player> MakeCallerPlayer(Disc& disc, const Drive& drive) {
    return std::make_unique<CallerPlayer>(disc, drive);
}

}  // namespace platform::cdrom
