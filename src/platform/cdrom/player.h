// SPDX-License-Identifier: MIT
// platform/cdrom/player.h: how the drive's audio gets out: rendered in machine time, or streamed to a device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include "platform/cdrom/disc.h"
#include "platform/cdrom/drive.h"
#include "platform/cdrom/wav_writer.h"

namespace platform::cdrom {

class Player {
public:
    virtual ~Player() = default;
    // Runs one driver request against the drive at machine time nowUs.
    virtual void Request(std::uint64_t nowUs, const std::function<void(Drive&)>& request) = 0;
    // Real-time output for an audio device, on any thread.
    virtual void Mix(std::int16_t* stereo, std::size_t frames) = 0;
    virtual void Finish(std::uint64_t endUs) = 0;
    // Device callbacks that found the play running but not enough decoded audio for them.
    virtual std::uint64_t Underruns() const = 0;
    // Changes whenever the play jumps or is discarded: audio queued before then is stale.
    virtual std::uint32_t Generation() const { return 0; }
};

// The drive moves with the machine clock; what it sounds goes to wav (if any). disc may be null.
// volume 0..100 is applied to what is written, as a loudspeaker would.
std::unique_ptr<Player> MakeVirtualTimePlayer(Disc* disc, std::unique_ptr<WavWriter> wav,
                                              const Drive& drive, unsigned volume);
// The drive moves as the device takes frames; a thread decodes ahead of it.
std::unique_ptr<Player> MakeRealTimePlayer(Disc& disc, const Drive& drive);
// The drive moves as the caller takes frames, decoded on the caller's thread (no threads here).
std::unique_ptr<Player> MakeCallerPlayer(Disc& disc, const Drive& drive);

// The first sample frame at or after machine time us.
constexpr std::uint64_t FrameAtUs(std::uint64_t us) {
    return us / 1000000 * kSampleRate + us % 1000000 * kSampleRate / 1000000;
}

}  // namespace platform::cdrom
