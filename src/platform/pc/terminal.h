// SPDX-License-Identifier: MIT
// platform/pc/terminal.h: the console mirrored to stdout as UTF-8, in ANSI colours on a terminal.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace platform {

struct TerminalMirror {
    std::FILE* out = nullptr;
    bool ansi = false;     // stdout is a terminal
    int fg = -1, bg = -1;  // colours last sent; -1: the terminal's own
};

// Chooses ANSI output when the stream is a terminal.
void OpenTerminalMirror(TerminalMirror& terminal, std::FILE* out);
void MirrorText(TerminalMirror& terminal, std::string_view cp437, std::uint8_t fg, std::uint8_t bg);
void MirrorNewLine(TerminalMirror& terminal);
// Back to the terminal's own colours, and everything written out.
void MirrorFinish(TerminalMirror& terminal);

}  // namespace platform
