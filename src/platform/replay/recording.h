// SPDX-License-Identifier: MIT
// platform/replay/recording.h: the text of the replay being made, and its file while the run goes.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "platform/replay/replay_format.h"

namespace platform::replay {

// Most a --record file holds; events beyond it are not kept (the run goes on).
constexpr std::size_t kMaxRecordBytes = 16u << 20;
// Most a kept top-ten replay holds, and so the most of the run kept in memory.
constexpr std::size_t kMaxKeptBytes = 1u << 20;

// With FILE each line goes to FILE.part by an ordinary write as it comes, so a crash (even
// SIGKILL) keeps everything before it. The end syncs FILE.part and renames it over FILE, so an
// earlier recording there stays whole until this one is complete. FILE.part is made new by this
// run and locked before it has its name: a second copy recording to the same name is refused at
// its start, and a FILE.part this run did not make is never written through.
// Without FILE (or once FILE.part cannot be written) the lines go, a block at a time, to a
// nameless file in the game directory (gone with the process, whatever ends it), or stay in
// memory up to kMaxKeptBytes where there can be none: the top-ten replays are cut from the
// start of the run.
class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // path empty: no file of its own, the run kept in spillDir. Returns false with a one-line
    // reason when FILE cannot be used.
    bool Start(const std::string& path, const std::string& spillDir, std::string& error);
    void Add(std::string_view line);
    // Adds the outcome and moves the file into place; a failure is a line on stderr.
    void Finish(const std::string& outcome);
    // The run never began: FILE.part goes, FILE stays as it was.
    void Abandon();
    // Whether the run's text so far is at most kMaxKeptBytes and can be read back.
    bool Keepable() const { return KeepLoss().empty(); }
    // Why it cannot, in a few words; empty when it can.
    std::string KeepLoss() const;
    // Writes the run's text so far to fd, a block at a time. Returns 0 or an errno.
    int CopyTo(int fd) const;
    // The same, to any sink (0 or an errno, which ends the copy).
    int CopyTo(const std::function<int(std::string_view)>& sink) const;

private:
    bool MakePart(const std::string& what, unsigned mode, bool exactMode, std::string& error);
    void Keep(std::string_view line);
    void KeepOffThePart(std::string_view line);
    void SpillFailed(int error);

    std::string path_, partPath_, spillDir_;
    int partFd_ = -1;   // FILE.part
    int spillFd_ = -1;  // the nameless file
    bool named_ = false;
    bool writeFailed_ = false, full_ = false;
    int writeError_ = 0;
    std::size_t size_ = 0;     // of the whole run's text
    std::size_t spilled_ = 0;  // of it in the nameless file
    std::string pending_;      // lines not yet in the nameless file, or all of them without one
    std::string keptLost_;     // why the run's text cannot be read back, once it cannot
};

int WriteAll(int fd, std::string_view bytes);

// "the disk is full, or the quota used up" for the error numbers that mean it, else the usual text.
std::string WriteErrorText(int error);

}  // namespace platform::replay
