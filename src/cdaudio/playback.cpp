// SPDX-License-Identifier: MIT
// cdaudio/playback.cpp: the disc survey at start-up and the play from a random track to the lead-out.
#include "cdaudio/cd.h"

namespace cdaudio {

void CdInit(platform::Machine& machine, CdState& cd) {
    CdGetDriveLetters(machine, cd);
    CdReadDiskInfo(machine, cd);
    CdUnlockDoor(machine, cd);
    CdReadStatus(machine, cd);
    // Every possible track number: rows the disc lacks stay zero because their requests fail.
    for (unsigned t = 1; t <= 255; ++t) CdReadTrackInfo(machine, cd, static_cast<std::uint8_t>(t));
}

void PlayRandomTrack(platform::Machine& machine, CdState& cd) {
    if (cd.DiscPresent == 0) return;
    const auto track = static_cast<std::uint8_t>(machine.Random(cd.HighestTrack) + 1);
    CdPlay(machine, cd, cd.TrackTable[track].start, cd.LeadOut);
}

}  // namespace cdaudio
