// SPDX-License-Identifier: MIT
// sdl/error_box.cpp: SDL's simple message box for a fatal line, when no terminal shows stderr.
#include "platform/sdl/error_box.h"

#include <SDL.h>
#include <unistd.h>

#include <string>

namespace platform::sdl {
namespace {
constexpr std::size_t kRowChars = 72;  // SDL's X11 box draws one row per line, however long
}  // namespace

void ShowErrorBoxWithoutTerminal(std::string_view line) {
    if (line.empty() || isatty(STDERR_FILENO) == 1) return;
    // The same line as on stderr (no controls), in rows at its spaces to fit on any screen.
    std::string text;
    std::size_t rowStart = 0, lastSpace = std::string::npos;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') lastSpace = text.size();
        text += byte < 0x20 || byte == 0x7F ? '?' : c;
        if (text.size() - rowStart > kRowChars && lastSpace != std::string::npos &&
            lastSpace > rowStart) {
            text[lastSpace] = '\n';
            rowStart = lastSpace + 1;
            lastSpace = std::string::npos;
        }
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fizzlark error", text.c_str(), nullptr);
}

}  // namespace platform::sdl
