// SPDX-License-Identifier: MIT
// platform/pc/terminal.cpp: console text to stdout: UTF-8, ANSI colours only on a terminal.
#include "platform/pc/terminal.h"

#include <unistd.h>

#include <string>

#include "platform/fonts/cp437.h"

namespace platform {

// DOS colours count blue, green, red from bit 0; ANSI counts red, green, blue.
static int AnsiBase(std::uint8_t colour) {
    return ((colour & 1) << 2) | (colour & 2) | ((colour >> 2) & 1);
}

void OpenTerminalMirror(TerminalMirror& terminal, std::FILE* out) {
    terminal.out = out;
    terminal.ansi = out != nullptr && isatty(fileno(out)) == 1;
    terminal.fg = terminal.bg = -1;
}

void MirrorText(TerminalMirror& terminal, std::string_view cp437, std::uint8_t fg,
                std::uint8_t bg) {
    if (terminal.out == nullptr || cp437.empty()) return;
    fg &= 0x0F;
    bg &= 0x0F;
    if (terminal.ansi && (fg != terminal.fg || bg != terminal.bg)) {
        std::fprintf(terminal.out, "\x1b[%d;%dm", (fg < 8 ? 30 : 90) + AnsiBase(fg),
                     (bg < 8 ? 40 : 100) + AnsiBase(bg));
        terminal.fg = fg;
        terminal.bg = bg;
    }
    const std::string utf8 = Cp437ToUtf8(cp437);
    std::fwrite(utf8.data(), 1, utf8.size(), terminal.out);
    // Console lines are few; writing each at once keeps them before a hard exit and beside stderr.
    std::fflush(terminal.out);
}

void MirrorNewLine(TerminalMirror& terminal) {
    if (terminal.out == nullptr) return;
    // Colours end before the line does, so a background does not run on into the next line.
    if (terminal.fg >= 0) std::fputs("\x1b[0m", terminal.out);
    terminal.fg = terminal.bg = -1;
    std::fputc('\n', terminal.out);
    std::fflush(terminal.out);
}

void MirrorFinish(TerminalMirror& terminal) {
    if (terminal.out == nullptr) return;
    if (terminal.fg >= 0) std::fputs("\x1b[0m", terminal.out);
    terminal.fg = terminal.bg = -1;
    std::fflush(terminal.out);
}

}  // namespace platform
