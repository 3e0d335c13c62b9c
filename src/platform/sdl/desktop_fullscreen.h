// SPDX-License-Identifier: MIT
// platform/sdl/desktop_fullscreen.h: fullscreen that covers the display also where no window manager runs.
#pragma once
#include <SDL.h>

namespace platform::sdl {

// SDL's desktop fullscreen asks the window manager; on a bare X server nobody answers, the window
// keeps its size and only SDL's idea of it grows. There the window is made borderless and moved
// and sized over the display itself, and put back as it was on the way out.
struct DesktopFullscreen {
    bool byHand = false;  // fullscreen as a borderless window over the display
    SDL_Rect windowed{};  // where the window was before
};

bool InFullscreen(SDL_Window* window, const DesktopFullscreen& state);
void EnterFullscreen(SDL_Window* window, DesktopFullscreen& state);
void LeaveFullscreen(SDL_Window* window, DesktopFullscreen& state);
// False on an X server without a (standards-following) window manager.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace platform::sdl
