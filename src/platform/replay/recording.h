// platform/replay/recording.h: the text of the replay being made, and its file while the run goes.
#pragma once
#include <string>
#include "platform/replay/replay_format.h"

namespace platform::replay {

// Lines go to FILE.part as they come, through a shared mapping of it, so a crash (even SIGKILL)
// keeps everything before it and a line costs no system call; its last block is zeros until
// the end cuts the file to size and renames it over FILE, so an earlier recording there stays
// whole until this one is complete.
// Without FILE they go to a nameless temporary file: a long session costs disk, not memory.
class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // path empty: no file of its own. Returns false with a reason when a file cannot be made.
    bool Start(const std::string& path, std::string& error);
    void Add(const std::string& line);
    // Adds the outcome and moves the file into place; a failure is a line on stderr.
    void Finish(const std::string& outcome);
    // Everything written so far; empty when the file could not be read back.
    std::string Text() const;

private:
    std::string path_, partPath_;
    int fd_ = -1;
    bool writeFailed_ = false;
    std::string buffer_;  // the nameless file's lines, written a few kilobytes at a time
    bool Grow(std::size_t needed);
    char* map_ = nullptr;   // FILE.part, mapped
    std::size_t mapped_ = 0, used_ = 0;
};

// Writes a whole file beside its final name and renames it there. Returns 0 or an errno.
int ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace platform::replay
