// SPDX-License-Identifier: MIT
// platform/cdrom/real_time_player.cpp: the windowed drive: a thread decodes ahead into a ring the device drains.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/cdrom/player.h"

namespace platform::cdrom {
namespace {

constexpr std::size_t kRingFrames = 2 * kSampleRate;  // two seconds ahead of the device
constexpr std::size_t kChunkFrames = 4096;            // one decode step, about 93 ms

class RealTimePlayer final : public Player {
public:
    RealTimePlayer(Disc& disc, const Drive& drive)
        : disc_(disc), drive_(drive), ring_(kRingFrames * 2), generation_(drive.generation) {
        Restart();
        feeder_ = std::thread([this] { Feed(); });
    }

    ~RealTimePlayer() override { Finish(0); }
    RealTimePlayer(const RealTimePlayer&) = delete;
    RealTimePlayer& operator=(const RealTimePlayer&) = delete;

    void Request(std::uint64_t, const std::function<void(Drive&)>& request) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request(drive_);
            Resync();
        }
        wake_.notify_one();
    }

    void Mix(std::int16_t* stereo, std::size_t frames) override {
        std::size_t done = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (drive_.state == AudioState::Playing) {
                done = static_cast<std::size_t>(
                    std::min<std::uint64_t>({frames, ringCount_, FramesLeft(drive_)}));
                CopyOut(stereo, done);
                ringHead_ = (ringHead_ + done) % kRingFrames;
                ringCount_ -= done;
                ringFirst_ += done;
                if (done > 0) sounded_ = true;
                AdvancePlay(drive_, done);
                // Before the first frame of a play arrives the drive is still seeking.
                if (done < frames && drive_.state == AudioState::Playing && sounded_) ++underruns_;
                Resync();
            }
        }
        std::fill(stereo + done * 2, stereo + frames * 2, std::int16_t{0});
        wake_.notify_one();
    }

    void Finish(std::uint64_t) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (feeder_.joinable()) feeder_.join();
    }

    std::uint64_t Underruns() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return underruns_;
    }

private:
    // A play that jumped or was discarded makes what the ring holds worthless.
    void Resync() {
        if (drive_.generation != generation_) Restart();
    }

    void Restart() {
        generation_ = drive_.generation;
        ringFirst_ = drive_.position;
        ringHead_ = 0;
        ringCount_ = 0;
        sounded_ = false;
    }

    // The ring's oldest frames out, and new ones in behind its newest, each in at most two pieces.
    void CopyOut(std::int16_t* stereo, std::size_t frames) const {
        const std::size_t first = std::min(frames, kRingFrames - ringHead_);
        std::copy_n(ring_.data() + 2 * ringHead_, 2 * first, stereo);
        std::copy_n(ring_.data(), 2 * (frames - first), stereo + 2 * first);
    }
    void CopyIn(const std::int16_t* stereo, std::size_t frames) {
        const std::size_t tail = (ringHead_ + ringCount_) % kRingFrames;
        const std::size_t first = std::min(frames, kRingFrames - tail);
        std::copy_n(stereo, 2 * first, ring_.data() + 2 * tail);
        std::copy_n(stereo + 2 * first, 2 * (frames - first), ring_.data());
    }

    // How many frames the feeder should decode next; 0: nothing to do.
    std::size_t Wanted() const {
        if (drive_.state == AudioState::Stopped) return 0;
        const std::uint64_t next = ringFirst_ + ringCount_;
        if (next >= drive_.end) return 0;
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, drive_.end - next));
        return kRingFrames - ringCount_ >= step ? step : 0;
    }

    void Feed() {
        std::vector<std::int16_t> chunk(kChunkFrames * 2);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            const std::size_t n = Wanted();
            if (n == 0) {
                wake_.wait(lock);
                continue;
            }
            const std::uint64_t next = ringFirst_ + ringCount_;
            const std::uint32_t generation = generation_;
            lock.unlock();
            ReadFrames(disc_, next, chunk.data(), n);
            lock.lock();
            if (generation != generation_ || next != ringFirst_ + ringCount_) continue;
            CopyIn(chunk.data(), n);
            ringCount_ += n;
        }
    }

    Disc& disc_;  // read only by the feeder thread
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Drive drive_;
    std::vector<std::int16_t> ring_;
    std::uint32_t generation_;
    std::uint64_t ringFirst_ = 0;  // disc frame of the ring's oldest frame, always drive_.position
    std::size_t ringHead_ = 0;
    std::size_t ringCount_ = 0;
    bool sounded_ = false;
    bool quit_ = false;
    std::uint64_t underruns_ = 0;
    std::thread feeder_;
};

}  // namespace

std::unique_ptr<Player> MakeRealTimePlayer(Disc& disc, const Drive& drive) {
    return std::make_unique<RealTimePlayer>(disc, drive);
}

}  // namespace platform::cdrom
