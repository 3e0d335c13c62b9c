// platform/sdl/window.h: the SDL window that shows the emulated display, letterboxed and scaled.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>
#include "platform/options.h"
#include "platform/sdl/display_layout.h"
#include "platform/sdl/frame_convert.h"

namespace platform::sdl {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* source = nullptr;     // the picture, one texel per index
    SDL_Texture* prescaled = nullptr;  // the source blown up by whole numbers, then filtered
    Size sourceSize, prescaledSize;
    bool aspect = true;
    bool targetsWork = false;          // the renderer can draw into textures
    std::uint64_t refreshUs = 16667;   // one refresh of the display the window is on
    Size windowedSize;                 // the size out of fullscreen, as last seen
};

// Opens the window for --scale, --no-aspect and --fullscreen; SDL video must be initialised.
// Returns false with a one-line reason.
bool OpenWindow(WindowState& state, const Options& options, std::string& error);
void CloseWindow(WindowState& state);

// Draws width x height DAC indices through the palette and presents them (never waits for vsync).
void ShowPicture(WindowState& state, const std::uint8_t* indices, Size source,
                 const Palette32& palette);

void ToggleFullscreen(WindowState& state);
bool IsFullscreen(const WindowState& state);
// A resize seen in the window: remembered when it is the windowed size; one below the smallest
// window (320 x 240, or 320 x 200 with square pixels) is undone.
void NoteWindowSize(WindowState& state, Size size);
// Asks the display again how often it refreshes (after a move or a change to fullscreen).
void UpdateRefreshRate(WindowState& state);

}  // namespace platform::sdl
