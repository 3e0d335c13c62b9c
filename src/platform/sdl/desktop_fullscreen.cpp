// SPDX-License-Identifier: MIT
// platform/sdl/desktop_fullscreen.cpp: the window manager asked for on X11, the display's bounds otherwise.
#include "platform/sdl/desktop_fullscreen.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform::sdl {

// Takes a window in and out of fullscreen in one of two ways. EnterFullscreen leaves the work to
// SDL where WindowManagerRuns says so; otherwise it notes the window's place in the state and
// stretches it over the display. byHand records which way was taken, so LeaveFullscreen undoes the
// right one. One state must therefore stay with one window across the calls.
bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of info, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    // A window manager that follows the desktop standards names itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // The True above asks only for an atom that already exists; None means no client has ever
    // named it on this server.
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                       XA_WINDOW, &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    // A missing property also returns Success, but with type None and no items.
    return got == Success && type == XA_WINDOW && items == 1;
#else
    (void)window;
    return true;  // Wayland, Windows, macOS: the system places fullscreen windows itself
#endif
}

bool InFullscreen(SDL_Window* window, const DesktopFullscreen& state) {
    return state.byHand || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void EnterFullscreen(SDL_Window* window, DesktopFullscreen& state) {
    // Entering twice would overwrite the saved place with the fullscreen one.
    if (InFullscreen(window, state)) return;
    if (WindowManagerRuns(window)) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(window);
    // Fails before the state or the window has been touched.
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
    SDL_GetWindowPosition(window, &state.windowed.x, &state.windowed.y);
    SDL_GetWindowSize(window, &state.windowed.w, &state.windowed.h);
    state.byHand = true;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
}

void LeaveFullscreen(SDL_Window* window, DesktopFullscreen& state) {
    if (state.byHand) {
        state.byHand = false;
        SDL_SetWindowSize(window, state.windowed.w, state.windowed.h);
        SDL_SetWindowPosition(window, state.windowed.x, state.windowed.y);
        SDL_SetWindowBordered(window, SDL_TRUE);
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
}

}  // namespace platform::sdl
