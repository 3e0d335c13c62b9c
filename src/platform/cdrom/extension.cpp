// SPDX-License-Identifier: MIT
// platform/cdrom/extension.cpp: puts the log, the disc, the drive and its player behind one INT 2Fh entry.
#include "platform/cdrom/extension.h"

#include "platform/cdrom/cd_log.h"
#include "platform/cdrom/disc.h"
#include "platform/cdrom/mscdex.h"
#include "platform/cdrom/player.h"

namespace platform::cdrom {
namespace {

// Joins the disc, log and player behind the Extension interface. Create loads and opens what the
// options ask for, picks a player and hands all three to this object. Each INT 2Fh call goes
// through the player, which supplies the drive state that the answer works on, and is logged if a
// log is open.
class DosExtension final : public Extension {
public:
    DosExtension(std::unique_ptr<Disc> disc, std::unique_ptr<CdLog> log,
                 std::unique_ptr<Player> player)
        : disc_(std::move(disc)), log_(std::move(log)), player_(std::move(player)) {}

    ~DosExtension() override { player_->Finish(0); }
    DosExtension(const DosExtension&) = delete;
    DosExtension& operator=(const DosExtension&) = delete;

    void Int2F(Registers& regs, std::uint8_t* segment, std::uint16_t segmentValue,
               std::uint64_t nowUs) override {
        const RealModeSegment memory{segment, segmentValue};
        LogLine line;
        // Taken before the request, because answering may change the registers.
        if (log_->IsOpen()) line = StartLogLine(regs, memory);
        bool answered = false;
        player_->Request(nowUs, [&](Drive& drive) {
            // Without a disc the call stays unanswered, yet it still passes through the player and
            // the log.
            if (disc_) answered = AnswerMultiplex(regs, memory, drive, *disc_);
        });
        if (log_->IsOpen()) {
            FinishLogLine(line, regs, answered, memory);
            log_->Write(line.text);
        }
    }

    bool HasDisc() const override { return disc_ != nullptr; }

    void Mix(std::int16_t* stereo, std::size_t frames) override { player_->Mix(stereo, frames); }

    void Finish(std::uint64_t endUs) override {
        player_->Finish(endUs);
        log_->Close();
    }

    std::uint64_t Underruns() const override { return player_->Underruns(); }
    std::uint32_t PlayGeneration() const override { return player_->Generation(); }

private:
    // Members are destroyed in reverse order, so the player, which was given a pointer or
    // reference to the disc, goes before it.
    std::unique_ptr<Disc> disc_;
    std::unique_ptr<CdLog> log_;
    std::unique_ptr<Player> player_;
};

}  // namespace

Result<std::unique_ptr<Extension>> Extension::Create(const ExtensionOptions& options) {
    std::unique_ptr<Disc> disc;
    if (!options.cdrom.empty()) {
        Result<Disc> loaded = LoadDisc(options.cdrom);
        if (!loaded) return loaded.error();
        disc = std::make_unique<Disc>(std::move(*loaded));
    }
    auto log = std::make_unique<CdLog>();
    if (!options.cdLog.empty()) {
        if (Result<void> opened = log->Open(options.cdLog); !opened) return opened.error();
    }
    std::unique_ptr<WavWriter> wav;
    if (options.headless && !options.audioOut.empty()) {
        wav = std::make_unique<WavWriter>();
        if (Result<void> opened = wav->Open(options.audioOut); !opened) return opened.error();
    }
    Drive drive;
    drive.doorOpen = disc && options.cdromDoorOpen;
    std::unique_ptr<Player> player;
    // A missing disc also leads here, since this factory takes a pointer that may be null while
    // the other two take a reference.
    if (!disc || options.headless) {
        player = MakeVirtualTimePlayer(disc.get(), std::move(wav), drive, options.volume);
    } else {
        player =
            FIZZ_WITH_THREADS ? MakeRealTimePlayer(*disc, drive) : MakeCallerPlayer(*disc, drive);
    }
    // Moving the unique_ptr leaves the Disc itself where it is, so what the player was given still
    // refers to it.
    return std::unique_ptr<Extension>(
        std::make_unique<DosExtension>(std::move(disc), std::move(log), std::move(player)));
}

}  // namespace platform::cdrom
