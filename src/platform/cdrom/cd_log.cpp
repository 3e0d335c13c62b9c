// SPDX-License-Identifier: MIT
// platform/cdrom/cd_log.cpp: formats and writes the lines of the --cd-log file.
#include "platform/cdrom/cd_log.h"

#include <cerrno>
#include <cstring>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/cd_protocol.h"

namespace platform::cdrom {
namespace {

using namespace platform::cd;

// Logs each CD call as one line of text, built in two halves around the call. StartLogLine takes
// the registers and the request packet beforehand; FinishLogLine adds the results afterwards,
// relying on the entry registers and buffer address that LogLine carries across. CdLog writes the
// finished lines to its file and falls silent after the first failed write.
void AppendWord(std::string& out, const char* name, std::uint16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%s=%04X", name, static_cast<unsigned>(value));
    out += text;
}

void AppendBytes(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Memory that could not be reached arrives as null and leaves the field empty after its label.
    if (!bytes) return;
    for (std::size_t i = 0; i < count; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

}  // namespace

LogLine StartLogLine(const Registers& regs, const RealModeSegment& memory) {
    LogLine line;
    line.entry = regs;
    AppendWord(line.text, "AX", regs.ax);
    // The space is appended while the argument is evaluated, so it lands before the name.
    AppendWord(line.text += ' ', "BX", regs.bx);
    AppendWord(line.text += ' ', "CX", regs.cx);
    AppendWord(line.text += ' ', "ES", regs.es);
    if (regs.ax != kSendRequest) return line;
    // The cast wraps the offset within the segment: BX=FFFF reads the command at 0001.
    const std::uint8_t* command = memory.At(regs.es, static_cast<std::uint16_t>(regs.bx + 2), 1);
    line.play = command && *command == kPlayAudio;
    line.text += " REQ=";
    AppendBytes(line.text,
                memory.At(regs.es, regs.bx, line.play ? kPlayPacketBytes : kRequestHeaderBytes),
                line.play ? kPlayPacketBytes : kRequestHeaderBytes);
    // The transfer address is stored offset first, low byte first: bytes 40 01 at 14 give 0140. If
    // the header cannot be read, both parts stay 0.
    if (const std::uint8_t* header = memory.At(regs.es, regs.bx, kRequestHeaderBytes)) {
        line.bufferOffset = Get16(header + 14);
        line.bufferSegment = Get16(header + 16);
    }
    return line;
}

void FinishLogLine(LogLine& line, const Registers& regs, bool answered,
                   const RealModeSegment& memory) {
    // Judged by AX at entry, not by the registers after the call. Returned registers are shown
    // only if the call was answered; the buffer is dumped either way.
    if (line.entry.ax == kDriveLetters && answered) {
        AppendWord(line.text += " -> ", "BX", regs.bx);
        AppendWord(line.text += ' ', "CX", regs.cx);
    } else if (line.entry.ax == kSendRequest && !line.play) {
        line.text += " BUF=";
        AppendBytes(line.text, memory.At(line.bufferSegment, line.bufferOffset, kIoctlBufferBytes),
                    kIoctlBufferBytes);
    }
}

Result<void> CdLog::Open(const std::string& path) {
    // A FIFO nobody reads would hang the start; a device such as /dev/null is a fine log.
    if (const int code = OpenOutputStream(path, "w", file_))
        return Error{code, "--cd-log=" + path + ": " + FileErrorText(code)};
    path_ = path;
    return {};
}

void CdLog::Write(const std::string& line) {
    if (!file_ || failed_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    // Flushed at once: the log must survive an abrupt end.
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        // Saved first, before another call can change errno.
        const int code = errno;
        failed_ = true;  // said once; the rest of the run is not logged
        Report("--cd-log=" + path_ + ": " +
               FileErrorText(code == ENOSPC || code == EDQUOT ? kShortWrite : code) +
               "; nothing more is logged");
    }
}

void CdLog::Close() {
    if (file_) std::fclose(file_);
    // Cleared so that a second Close, such as the destructor's, does nothing and Write ignores
    // later lines.
    file_ = nullptr;
}

}  // namespace platform::cdrom
