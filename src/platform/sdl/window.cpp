// platform/sdl/window.cpp: window, renderer and the two-step scaling of the picture.
#include "platform/sdl/window.h"

#include <algorithm>
#include <string>

#include "platform/base/report.h"
#include "platform/icon_art.h"

namespace platform::sdl {
namespace {

constexpr const char* kTitle = "Fizzlark";
constexpr std::uint64_t kUsPerSecond = 1000000;
constexpr int kFallbackRefreshHz = 60;
constexpr int kDecorationMargin = 64;  // room left on the desktop for title bar and panels
constexpr int kIconSize = 64;          // pixels; window managers scale it for their panels

bool Fullscreen(const WindowState& state) {
    return (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

SDL_Texture* MakeTexture(SDL_Renderer* renderer, int access, Size size, SDL_ScaleMode mode) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, size.w, size.h);
    if (texture) SDL_SetTextureScaleMode(texture, mode);
    return texture;
}

void SetIcon(SDL_Window* window) {
    std::vector<std::uint8_t> pixels = DrawIcon(kIconSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32,
                                                           kIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // a window without its icon still plays
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

void DropTexture(SDL_Texture*& texture) {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
}

// The desktop's room for a window, or nothing known (0 x 0).
Size Usable() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {};
    return {usable.w - kDecorationMargin, usable.h - kDecorationMargin};
}

// --scale, else the size kept in the settings, else the largest scale that fits.
Size StartSize(const Options& options, bool aspect) {
    const Size usable = Usable();
    const bool known = usable.w > 0 && usable.h > 0;
    if (options.scale != 0) {
        const Size asked = WindowSizeForScale(options.scale, aspect);
        if (!known || (asked.w <= usable.w && asked.h <= usable.h)) return asked;
        const unsigned fits = ScaleThatFits(usable, aspect);
        Report("--scale=" + std::to_string(options.scale) + " does not fit the desktop (" +
               std::to_string(usable.w) + "x" + std::to_string(usable.h) + " free): using --scale=" +
               std::to_string(fits));
        return WindowSizeForScale(fits, aspect);
    }
    const Size minimum = WindowSizeForScale(1, aspect);
    if (options.windowWidth >= minimum.w && options.windowHeight >= minimum.h) {
        Size kept{options.windowWidth, options.windowHeight};
        if (known) kept = {std::max(minimum.w, std::min(kept.w, usable.w)), std::max(minimum.h, std::min(kept.h, usable.h))};
        return kept;
    }
    return WindowSizeForScale(known ? ScaleThatFits(usable, aspect) : 2, aspect);
}

// Draws the source into the prescaled texture at its whole-number size.
bool Prescale(WindowState& state, Size size) {
    if (!state.prescaled || state.prescaledSize != size) {
        DropTexture(state.prescaled);
        state.prescaled =
            MakeTexture(state.renderer, SDL_TEXTUREACCESS_TARGET, size, SDL_ScaleModeLinear);
        state.prescaledSize = size;
        if (!state.prescaled) return false;
    }
    if (SDL_SetRenderTarget(state.renderer, state.prescaled) != 0) return false;
    SDL_RenderCopy(state.renderer, state.source, nullptr, nullptr);
    SDL_SetRenderTarget(state.renderer, nullptr);
    return true;
}

}  // namespace

bool OpenWindow(WindowState& state, const Options& options, std::string& error) {
    state.aspect = !options.noAspect;
    const Size size = StartSize(options, state.aspect);
    state.windowedSize = size;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    state.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                    size.h, flags);
    if (!state.window) {
        error = SDL_GetError();
        return false;
    }
    SetIcon(state.window);
    const Size minimum = WindowSizeForScale(1, state.aspect);
    SDL_SetWindowMinimumSize(state.window, minimum.w, minimum.h);
    state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!state.renderer) state.renderer = SDL_CreateRenderer(state.window, -1, 0);
    if (!state.renderer) {
        error = SDL_GetError();
        CloseWindow(state);
        return false;
    }
    state.targetsWork = SDL_RenderTargetSupported(state.renderer) == SDL_TRUE;
    SDL_ShowCursor(options.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    UpdateRefreshRate(state);
    return true;
}

void CloseWindow(WindowState& state) {
    DropTexture(state.prescaled);
    DropTexture(state.source);
    if (state.renderer) SDL_DestroyRenderer(state.renderer);
    if (state.window) SDL_DestroyWindow(state.window);
    state.renderer = nullptr;
    state.window = nullptr;
}

void ShowPicture(WindowState& state, const std::uint8_t* indices, Size source,
                 const Palette32& palette) {
    if (!state.renderer) return;
    if (!state.source || state.sourceSize != source) {
        DropTexture(state.source);
        state.source =
            MakeTexture(state.renderer, SDL_TEXTUREACCESS_STREAMING, source, SDL_ScaleModeNearest);
        state.sourceSize = source;
        if (!state.source) return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(state.source, nullptr, &pixels, &pitch) != 0) return;
    ConvertFrame(indices, source.w, source.h, palette, static_cast<std::uint32_t*>(pixels),
                 static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(state.source);

    Size output;
    SDL_GetRendererOutputSize(state.renderer, &output.w, &output.h);
    const Layout layout = ComputeLayout(output, source, state.aspect);
    const SDL_Rect target{layout.target.x, layout.target.y, layout.target.w, layout.target.h};
    SDL_Texture* shown = state.source;
    SDL_SetTextureScaleMode(state.source, SDL_ScaleModeNearest);
    if (layout.linear && layout.prescale != source && state.targetsWork &&
        Prescale(state, layout.prescale)) {
        shown = state.prescaled;
    } else if (layout.linear) {
        SDL_SetTextureScaleMode(state.source, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, shown, nullptr, &target);
    SDL_RenderPresent(state.renderer);
}

void ToggleFullscreen(WindowState& state) {
    if (!state.window) return;
    const bool toFullscreen = !Fullscreen(state);
    SDL_SetWindowFullscreen(state.window, toFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(toFullscreen ? SDL_DISABLE : SDL_ENABLE);
    UpdateRefreshRate(state);
}

bool IsFullscreen(const WindowState& state) { return state.window && Fullscreen(state); }

void NoteWindowSize(WindowState& state, Size size) {
    if (!state.window || Fullscreen(state) || size.w <= 0 || size.h <= 0) return;
    // Without a window manager nobody enforces the minimum hint: a smaller window is put back.
    const Size minimum = WindowSizeForScale(1, state.aspect);
    if (size.w < minimum.w || size.h < minimum.h) {
        size = {std::max(size.w, minimum.w), std::max(size.h, minimum.h)};
        SDL_SetWindowSize(state.window, size.w, size.h);
    }
    state.windowedSize = size;
}

void UpdateRefreshRate(WindowState& state) {
    SDL_DisplayMode mode{};
    int hz = kFallbackRefreshHz;
    const int display = state.window ? SDL_GetWindowDisplayIndex(state.window) : -1;
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    state.refreshUs = kUsPerSecond / static_cast<std::uint64_t>(hz);
}

}  // namespace platform::sdl
