// SPDX-License-Identifier: MIT
// platform/cdrom/drive.cpp: the transitions of the drive's audio state.
#include "platform/cdrom/drive.h"

namespace platform::cdrom {

// Moves the drive between stopped, playing and paused, with positions in stereo frames. A play
// starts here, is paused and resumed at the same position, and ends when AdvancePlay reaches its
// end or StopAudio discards it. An empty range leaves the drive stopped at once.
void StartPlay(Drive& drive, std::uint64_t startFrame, std::uint64_t endFrame) {
    ++drive.generation;
    drive.position = startFrame;
    drive.end = endFrame;
    drive.state = startFrame < endFrame ? AudioState::Playing : AudioState::Stopped;
}

void StopAudio(Drive& drive) {
    if (drive.state == AudioState::Playing) {
        drive.state = AudioState::Paused;
        return;
    }
    // Pausing left the generation alone because the position was kept; here it is lost.
    if (drive.state == AudioState::Paused) ++drive.generation;
    drive.state = AudioState::Stopped;
    drive.position = drive.end = 0;
}

bool ResumeAudio(Drive& drive) {
    if (drive.state != AudioState::Paused) return false;
    drive.state = AudioState::Playing;
    return true;
}

std::uint64_t FramesLeft(const Drive& drive) {
    return drive.state == AudioState::Playing && drive.position < drive.end
               ? drive.end - drive.position
               : 0;
}

void AdvancePlay(Drive& drive, std::uint64_t frames) {
    if (drive.state != AudioState::Playing) return;
    const std::uint64_t left = FramesLeft(drive);
    // Capped so that position cannot run past end.
    drive.position += frames < left ? frames : left;
    if (drive.position >= drive.end) {
        drive.state = AudioState::Stopped;
        ++drive.generation;
    }
}

}  // namespace platform::cdrom
