// SPDX-License-Identifier: MIT
// platform/cdrom/extension.h: the emulated CD-ROM extension behind INT 2Fh, and its drive.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "platform/base/result.h"
#include "platform/machine.h"

namespace platform::cdrom {

// What the extension takes from the command line.
struct ExtensionOptions {
    bool headless = false;  // virtual time: the player follows the machine's clock
    std::string cdrom;      // cue sheet, empty: no disc
    bool cdromDoorOpen = false;
    std::string cdLog;      // empty: no log
    std::string audioOut;   // headless only; empty: none
    unsigned volume = 100;  // music, 0..100
};

class Extension {
public:
    // Without --cdrom the extension is absent: calls go unanswered (but are logged).
    // A bad disc image, log or audio file: EINVAL and "FILE:LINE: message" or "--option=FILE: why".
    static Result<std::unique_ptr<Extension>> Create(const ExtensionOptions& options);
    virtual ~Extension() = default;

    // One INT 2Fh call at machine time nowUs; segment is the 64 KiB real-mode segment.
    virtual void Int2F(Registers& regs, std::uint8_t* segment, std::uint16_t segmentValue,
                       std::uint64_t nowUs) = 0;
    // True when a disc image is loaded (the windowed machine then opens an audio device).
    virtual bool HasDisc() const = 0;
    // Real-time output for an audio device: 44,100 Hz interleaved stereo; may run on another thread.
    virtual void Mix(std::int16_t* stereo, std::size_t frames) = 0;
    // End of the run at machine time endUs: writes --audio-out if asked, closes the log.
    virtual void Finish(std::uint64_t endUs) = 0;
    // Device callbacks that found a play running but too little decoded audio (window only).
    virtual std::uint64_t Underruns() const = 0;
    // Changes whenever the play jumps or is discarded (audio queued before then is stale).
    virtual std::uint32_t PlayGeneration() const { return 0; }
};

}  // namespace platform::cdrom
