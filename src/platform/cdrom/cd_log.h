// SPDX-License-Identifier: MIT
// platform/cdrom/cd_log.h: the --cd-log file: one line per INT 2Fh call, registers and packets in hex.
#pragma once
#include <cstdio>
#include <string>
#include "platform/base/result.h"
#include "platform/cdrom/mscdex.h"
#include "platform/machine.h"

namespace platform::cdrom {

// What a line says about the call before it runs; completed by FinishLogLine afterwards.
struct LogLine {
    std::string text;
    Registers entry;
    bool play = false;  // PLAY AUDIO: the packet itself, no transfer buffer
    std::uint16_t bufferSegment = 0, bufferOffset = 0;
};

// "AX=1510 BX=0140 CX=0003 ES=1000 REQ=..." with the packet at ES:BX as sent.
LogLine StartLogLine(const Registers& regs, const RealModeSegment& memory);
// Appends "-> BX=.... CX=...." for an answered AX=1500, or " BUF=..." for other device requests.
void FinishLogLine(LogLine& line, const Registers& regs, bool answered,
                   const RealModeSegment& memory);

class CdLog {
public:
    CdLog() = default;
    ~CdLog() { Close(); }
    CdLog(const CdLog&) = delete;
    CdLog& operator=(const CdLog&) = delete;

    // Fails with "--cd-log=FILE: reason".
    [[nodiscard]] Result<void> Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const std::string& line);
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

}  // namespace platform::cdrom
