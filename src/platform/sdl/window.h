// SPDX-License-Identifier: MIT
// platform/sdl/window.h: the SDL window that shows the emulated display, letterboxed and scaled.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "platform/config/options.h"
#include "platform/picture/display_layout.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/frame_scaler.h"
#include "platform/sdl/desktop_fullscreen.h"
#include "platform/sdl/notice_overlay.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/x11_picture.h"

namespace platform::sdl {

// The picture's sizes, layout and scaler are shared with the page.
using namespace platform::picture;

struct SdlDestroy {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlDestroy>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDestroy>;

// The picture is scaled by the CPU in one pass (FrameScaler). A hardware renderer gets it as one
// output-sized texture copied 1:1; with only a software rasteriser (Mesa's llvmpipe and the like,
// where every GL present costs milliseconds of CPU) it goes straight into the window's surface.
struct WindowState {
    // Declared in the order they are made, so they go in the reverse order.
    WindowHandle window;
    RendererHandle renderer;  // none on the surface path
    TextureHandle texture;    // output-sized, streaming
    Size textureSize;
    FrameScaler scaler;
    Size shownOutput;
    bool aspect = true;
    bool vsync = false;               // presents wait for the display (hardware renderer only)
    std::uint64_t refreshUs = 16667;  // one refresh of the display the window is on
    unsigned refreshHz = 60;
    Size windowedSize;  // the size out of fullscreen, as last seen
    DesktopFullscreen fullscreen;
    X11Picture x11;  // the surface path on a local X server: puts that do not wait for it
    // The X connection SDL reads the window's events from (none on other window systems).
    void* xDisplay = nullptr;
    int eventFd = -1;
    // The notice on the window (empty: none). Whoever changes it sets noticeChanged.
    std::string notice;
    bool noticeChanged = false;
    Rect noticeShown;                       // the box as last presented, in the window's pixels
    std::vector<std::uint32_t> noticeRows;  // the window's rows under the box, the box drawn in
};

// Opens the window for --scale (or the kept size), --no-aspect, --fullscreen and --no-vsync,
// presenting through a renderer when the choice (started before SDL) found a hardware one;
// SDL video must be initialised. Returns false with a one-line reason.
bool OpenWindow(WindowState& state, const Options& options, RendererChoice& choice,
                std::string& error);
void CloseWindow(WindowState& state);

// Brings the window up to width x height DAC indices through the palette, redrawing only the rows
// that changed, and presents. Returns false when nothing needed showing.
bool ShowPicture(WindowState& state, const std::uint8_t* indices, Size source,
                 const Palette32& palette);

// Whether the window's events come through one connection this can wait on (X11).
bool CanWaitForEvents(const WindowState& state);
// Sleeps up to timeoutNs, less when the window system sends something. Needs CanWaitForEvents.
void WaitForEvents(const WindowState& state, std::uint64_t timeoutNs);
// Whether the window system has events for SDL to pump (queued, or readable on the connection),
// looked for without waiting; true when that cannot be told.
bool EventsWaiting(const WindowState& state);

void ToggleFullscreen(WindowState& state);
bool IsFullscreen(const WindowState& state);
// A resize seen in the window: remembered when it is the windowed size; one below the smallest
// window (320 x 240, or 320 x 200 with square pixels) is undone.
void NoteWindowSize(WindowState& state, Size size);
// Asks the display again how often it refreshes (after a move or a change to fullscreen).
void UpdateRefreshRate(WindowState& state);

}  // namespace platform::sdl
