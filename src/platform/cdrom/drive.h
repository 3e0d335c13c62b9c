// SPDX-License-Identifier: MIT
// platform/cdrom/drive.h: the CD drive's audio state: stopped, playing or paused, and where.
#pragma once
#include <cstdint>

namespace platform::cdrom {

enum class AudioState : std::uint8_t { Stopped, Playing, Paused };

struct Drive {
    AudioState state = AudioState::Stopped;
    std::uint64_t position = 0;    // next stereo frame to sound, counted from sector 0
    std::uint64_t end = 0;         // the play stops before this frame
    std::uint32_t generation = 0;  // changes whenever the position jumps or is discarded
    bool doorOpen = false;
    bool locked = false;
};

// A new play replaces whatever plays or waits paused.
void StartPlay(Drive& drive, std::uint64_t startFrame, std::uint64_t endFrame);
// The first stop pauses a play and keeps its position; a stop while paused or stopped discards it.
void StopAudio(Drive& drive);
// Continues a paused play; false when nothing is paused.
bool ResumeAudio(Drive& drive);
// Frames the play can still sound before its end.
std::uint64_t FramesLeft(const Drive& drive);
// Moves a running play on by frames (at most FramesLeft); it stops at its end.
void AdvancePlay(Drive& drive, std::uint64_t frames);

}  // namespace platform::cdrom
