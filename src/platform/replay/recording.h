// platform/replay/recording.h: the text of the replay being made, and its file while the run goes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "platform/replay/replay_format.h"

namespace platform::replay {

// Most a --record file holds; events beyond it are not kept (the run goes on).
constexpr std::size_t kMaxRecordBytes = 16u << 20;

// The run's text is kept in memory (the top-ten replays are cut from it) and, with FILE, each
// line also goes to FILE.part by an ordinary write as it comes, so a crash (even SIGKILL) keeps
// everything before it. The end syncs FILE.part and renames it over FILE, so an earlier
// recording there stays whole until this one is complete. FILE.part is locked while the run
// goes: a second copy recording to the same name is refused at its start.
class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // path empty: memory only. Returns false with a one-line reason when FILE cannot be used.
    bool Start(const std::string& path, std::string& error);
    void Add(std::string_view line);
    // Adds the outcome and moves the file into place; a failure is a line on stderr.
    void Finish(const std::string& outcome);
    const std::string& Text() const { return text_; }
    bool Complete() const { return !full_; }  // every event so far is in Text()

private:
    std::string path_, partPath_;
    int fd_ = -1;
    bool writeFailed_ = false, full_ = false;
    std::string text_;
};

// Creates path whole (written beside it under a temporary name, synced, linked in) and never
// over another file: EEXIST when the name is taken. Returns 0 or an error number.
int CreateExclusive(const std::string& path, std::string_view bytes);

// "the disk is full, or the quota used up" for the error numbers that mean it, else the usual text.
std::string WriteErrorText(int error);

}  // namespace platform::replay
