// SPDX-License-Identifier: MIT
// platform/sdl/window.cpp: the window, the choice of presenter, and getting changed rows shown.
#include "platform/sdl/window.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)  // SDL's X connection: its events are waited for on it
#include <X11/Xlib.h>
#include <poll.h>
#endif
#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/report.h"
#include "platform/sdl/icon_art.h"

namespace platform::sdl {
namespace {

// Opens the game window and puts each frame on it through one of three presenters: an SDL
// renderer, a shared X image or the window's own surface. OpenWindow settles which one, and
// ShowPicture then follows that choice for every frame. Each presenter lays the picture out, has
// the scaler redraw the changed rows, lets ComposeNotice rebuild the rows under a notice, and
// presents just what changed. WindowState carries everything between frames, above all the last
// output size, whose change forces a full redraw. The rest handles waiting for events, fullscreen,
// the windowed size and the refresh rate.
constexpr const char* kTitle = "Fizzlark";
constexpr std::uint64_t kUsPerSecond = 1000000;
constexpr int kFallbackRefreshHz = 60;
constexpr int kDecorationMargin = 64;  // room left on the desktop for title bar and panels
constexpr int kIconSize = 64;          // pixels; window managers scale it for their panels

bool Fullscreen(const WindowState& state) {
    return InFullscreen(state.window.get(), state.fullscreen);
}

void SetIcon(SDL_Window* window) {
    std::vector<std::uint8_t> pixels = DrawIcon(kIconSize);
    // The surface borrows the memory of pixels instead of copying it, so the vector has to outlive
    // the surface; it is freed below before the vector goes.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32,
                                                           kIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // a window without its icon still plays
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The desktop's room for a window, or nothing known (0 x 0).
Size Usable() {
    // Measures the first display. A usable area of 1920 x 1040 leaves 1856 x 976; one smaller than
    // the margin goes negative, which StartSize treats as unknown.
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
        // With 1366 x 728 usable, 1302 x 664 is free, so a request for 960 x 720 is too tall and
        // the scale is lowered with a report. When the desktop's size is unknown the request is
        // taken as it is.
        if (!known || (asked.w <= usable.w && asked.h <= usable.h)) return asked;
        const unsigned fits = ScaleThatFits(usable, aspect);
        const auto setting = options.settingOrigins.find("scale");  // else the command line's
        const bool fromFile = setting != options.settingOrigins.end();
        Report((fromFile ? setting->second : "--scale=" + std::to_string(options.scale)) +
               " does not fit the desktop (" + std::to_string(usable.w) + "x" +
               std::to_string(usable.h) + " free): using " + (fromFile ? "scale " : "--scale=") +
               std::to_string(fits));
        return WindowSizeForScale(fits, aspect);
    }
    const Size minimum = WindowSizeForScale(1, aspect);
    // A kept size below scale 1 in either direction, zero included, counts as no kept size.
    if (options.windowWidth >= minimum.w && options.windowHeight >= minimum.h) {
        Size kept{options.windowWidth, options.windowHeight};
        // The minimum is applied last, so on a desktop smaller than scale 1 the window takes the
        // minimum and not the free room.
        if (known)
            kept = {std::max(minimum.w, std::min(kept.w, usable.w)),
                    std::max(minimum.h, std::min(kept.h, usable.h))};
        return kept;
    }
    return WindowSizeForScale(known ? ScaleThatFits(usable, aspect) : 2, aspect);
}

WindowHandle MakeWindow(Size size, bool aspect) {
    // Shown once the presenter is chosen; made fullscreen, if asked, just before.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    WindowHandle window(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         size.w, size.h, flags));
    // The empty handle goes back to OpenWindow, which reads SDL_GetError; no other SDL call may
    // come between and replace the message.
    if (!window) return window;
    SetIcon(window.get());
    const Size minimum = WindowSizeForScale(1, aspect);
    SDL_SetWindowMinimumSize(window.get(), minimum.w, minimum.h);
    return window;
}

// Both formats hold red, green and blue where the scaler's 0xAARRGGBB words have them, RGB888
// merely ignoring the top byte, so rows can be copied or drawn without conversion.
bool NativePixels(const SDL_Surface* surface) {
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
}

// Copies picture rows [first, first + count), packed 0xAARRGGBB rows from, into the surface at
// the picture's place.
void CopyRows(const std::uint32_t* from, int w, SDL_Surface* surface, const Rect& target, int first,
              int count) {
    // first moves the destination alone: from must already point at the first row to copy. The
    // surface's pitch can be wider than the picture, which is why rows are copied one by one
    // below.
    auto* to = static_cast<std::uint8_t*>(surface->pixels) + (target.y + first) * surface->pitch +
               target.x * surface->format->BytesPerPixel;
    if (!NativePixels(surface)) {
        SDL_ConvertPixels(w, count, SDL_PIXELFORMAT_ARGB8888, from, w * 4, surface->format->format,
                          to, surface->pitch);
        return;
    }
    for (int y = 0; y < count; ++y, to += surface->pitch, from += w)
        std::memcpy(to, from, static_cast<std::size_t>(w) * 4);
}

// Rows in the scaler's own buffer lie Width() pixels apart with no padding, which is what lets
// callers pass w * 4 as the pitch.
const std::uint32_t* ScalerRows(const FrameScaler& scaler, int first) {
    return scaler.Pixels() +
           static_cast<std::size_t>(first) * static_cast<std::size_t>(scaler.Width());
}

// run: picture rows; box: window rows, the picture's top at row top.
bool Overlaps(const RowRun& run, int top, const Rect& box) {
    // Both ranges are half-open. With top 20, a run of 5 rows from 10 covers window rows 30 to 34:
    // a box starting at 34 overlaps, one starting at 35 does not. An empty box overlaps nothing.
    return box.h > 0 && top + run.first < box.y + box.h && box.y < top + run.first + run.count;
}

// The window's rows that the notice covers now, or covered at the last present and must get
// back, composed anew into state.noticeRows (whole rows of the window: its black bands, the
// picture at target, the notice over them); {0, 0} when no row needs it. whole: every row of
// the picture is being drawn afresh.
RowRun ComposeNotice(WindowState& state, const std::vector<RowRun>& runs, bool whole, Size window,
                     const Rect& target) {
    NoticeBox now;
    if (!state.notice.empty()) now = PlaceNotice(state.notice, window, target);
    // A full redraw has already painted over the old notice, so there is nothing of it left to
    // restore.
    const Rect was = whole ? Rect{} : state.noticeShown;
    bool needed = state.noticeChanged || (whole && now.box.h > 0);
    // A changed picture row under the notice has just been drawn over it, so the notice must go on
    // again even if its text is the same.
    for (const RowRun& run : runs) needed = needed || Overlaps(run, target.y, now.box);
    state.noticeChanged = false;
    // Recorded before the early returns, so the next present knows which rows to give back once
    // the notice moves or goes.
    state.noticeShown = now.box;
    if (!needed || (now.box.h == 0 && was.h == 0)) return {};
    // The range is the union of the old and new boxes: an old one at rows 400 to 439 and a new one
    // at 420 to 439 give 400 to 439, so the rows the notice left get their picture back.
    int first = now.box.h > 0 ? now.box.y : was.y;
    int end = now.box.h > 0 ? now.box.y + now.box.h : was.y + was.h;
    if (was.h > 0) {
        first = std::min(first, was.y);
        end = std::max(end, was.y + was.h);
    }
    first = std::max(0, first);
    end = std::min(end, window.h);
    if (end <= first) return {};
    const std::size_t width = static_cast<std::size_t>(window.w);
    // Opaque black everywhere first: what the picture and the notice don't cover then comes out as
    // the black bands.
    state.noticeRows.assign(width * static_cast<std::size_t>(end - first), 0xFF000000u);
    // DrawRows counts from the top of the picture, hence the subtraction of target.y. It is given
    // no indices and works from what the scaler last drew, so the presenters call Draw or DrawInto
    // before ComposeNotice.
    const int from = std::max(first, target.y), to = std::min(end, target.y + target.h);
    if (from < to)
        state.scaler.DrawRows(from - target.y, to - from,
                              state.noticeRows.data() +
                                  static_cast<std::size_t>(from - first) * width +
                                  static_cast<std::size_t>(target.x),
                              width);
    if (now.box.h > 0) DrawNotice(now, first, end - first, state.noticeRows.data(), width);
    return {first, end - first};
}

bool ShowOnSurface(WindowState& state, const std::uint8_t* indices, Size source,
                   const Palette32& palette) {
    SDL_Surface* surface = SDL_GetWindowSurface(state.window.get());  // remade after a resize
    if (surface == nullptr) return false;
    const Size output{surface->w, surface->h};
    const Layout layout = ComputeLayout(output, source, state.aspect);
    const bool whole = output != state.shownOutput;
    if (whole) {
        // Clearing the surface wipes the rows the scaler believes are still there; without this it
        // would redraw the changed ones alone and leave the rest black.
        state.scaler.Invalidate();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    state.shownOutput = output;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    // The scaler draws the changed rows straight into the surface, which keeps the rest: no
    // copy of the picture of its own. A surface of another pixel format gets them converted.
    const bool direct = NativePixels(surface);
    // The pixel pointer is read after the lock, since a surface that needs locking guarantees it
    // just between lock and unlock.
    auto* picture = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     layout.target.y * surface->pitch) +
                    layout.target.x;
    const std::vector<RowRun>& runs =
        direct ? state.scaler.DrawInto(indices, source, palette, layout, picture,
                                       static_cast<std::size_t>(surface->pitch) / 4)
               : state.scaler.Draw(indices, source, palette, layout);
    const RowRun notice = ComposeNotice(state, runs, whole, output, layout.target);
    std::vector<SDL_Rect> rects;
    const int w = state.scaler.Width();
    for (const RowRun& run : runs) {
        if (!direct)
            CopyRows(ScalerRows(state.scaler, run.first), w, surface, layout.target, run.first,
                     run.count);
        rects.push_back({layout.target.x, layout.target.y + run.first, layout.target.w, run.count});
    }
    // Copied after the picture's rows so that the notice ends up on top. noticeRows holds whole
    // window rows, so the target here is the whole window and notice.first counts from its top.
    if (notice.count > 0) {
        CopyRows(state.noticeRows.data(), output.w, surface, {0, 0, output.w, output.h},
                 notice.first, notice.count);
        rects.push_back({0, notice.first, output.w, notice.count});
    }
    // SDL must have the surface unlocked before the window is updated from it.
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // False here means that nothing changed and nothing was presented, not that showing failed.
    if (runs.empty() && !whole && notice.count == 0) return false;
    const bool allRows = runs.size() == 1 && runs[0].count == layout.target.h;
    // A new size also needs its black bands shown, which the rectangles of the picture's rows
    // would leave out.
    if (whole || allRows) return SDL_UpdateWindowSurface(state.window.get()) == 0;
    return SDL_UpdateWindowSurfaceRects(state.window.get(), rects.data(),
                                        static_cast<int>(rects.size())) == 0;
}

bool ShowOnX11(WindowState& state, const std::uint8_t* indices, Size source,
               const Palette32& palette) {
    Size output;
    SDL_GetWindowSize(state.window.get(), &output.w, &output.h);
    // Compared before Fit, which may replace the image; afterwards its size would match and the
    // need for a full redraw would be missed.
    const bool whole = output != state.shownOutput || state.x11.ImageSize() != output;
    if (!state.x11.Fit(output)) return false;  // made black
    if (whole) state.scaler.Invalidate();
    state.shownOutput = output;
    const Layout layout = ComputeLayout(output, source, state.aspect);
    std::uint32_t* picture = state.x11.Pixels() +
                             static_cast<std::size_t>(layout.target.y) * state.x11.PitchPixels() +
                             static_cast<std::size_t>(layout.target.x);
    const std::vector<RowRun>& runs =
        state.scaler.DrawInto(indices, source, palette, layout, picture, state.x11.PitchPixels());
    const RowRun notice = ComposeNotice(state, runs, whole, output, layout.target);
    if (runs.empty() && !whole && notice.count == 0) return false;
    const std::size_t width = static_cast<std::size_t>(output.w);
    std::vector<Rect> rects;
    if (whole || (runs.size() == 1 && runs[0].count == layout.target.h)) {
        // The whole window rather than the picture's target, so that the black bands of a new
        // image reach the screen too.
        rects.push_back({0, 0, output.w, output.h});
    } else {
        for (const RowRun& run : runs)
            rects.push_back(
                {layout.target.x, layout.target.y + run.first, layout.target.w, run.count});
    }
    if (notice.count > 0) {
        // Row by row, because the image's pitch need not equal the window's width while noticeRows
        // is packed at exactly that width.
        for (int y = 0; y < notice.count; ++y)
            std::memcpy(state.x11.Pixels() +
                            static_cast<std::size_t>(notice.first + y) * state.x11.PitchPixels(),
                        state.noticeRows.data() + static_cast<std::size_t>(y) * width, width * 4);
        rects.push_back({0, notice.first, output.w, notice.count});
    }
    state.x11.Put(rects);
    return true;
}

bool ShowThroughRenderer(WindowState& state, const std::uint8_t* indices, Size source,
                         const Palette32& palette) {
    SDL_Renderer* renderer = state.renderer.get();
    Size output;
    if (SDL_GetRendererOutputSize(renderer, &output.w, &output.h) != 0) return false;
    const Layout layout = ComputeLayout(output, source, state.aspect);
    const Size size{layout.target.w, layout.target.h};
    // The texture has the size of the scaled picture, not of the window, so it is remade when the
    // layout changes as well as when there is none yet.
    const bool whole = output != state.shownOutput || !state.texture || state.textureSize != size;
    if (whole) {
        state.texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, size.w, size.h));
        if (!state.texture) return false;
        SDL_SetTextureScaleMode(state.texture.get(), SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(state.texture.get(), SDL_BLENDMODE_NONE);
        state.textureSize = size;
        // A new texture has no contents, so every row has to be drawn and uploaded again.
        state.scaler.Invalidate();
    }
    state.shownOutput = output;
    const std::vector<RowRun>& runs = state.scaler.Draw(indices, source, palette, layout);
    // The texture holds the picture alone: the notice goes over its bottom edge.
    const RowRun notice = ComposeNotice(state, runs, whole, size, {0, 0, size.w, size.h});
    // Skips the present altogether for an unchanged picture; the caller gets false and the last
    // frame stays on screen.
    if (runs.empty() && !whole && notice.count == 0) return false;
    for (const RowRun& run : runs) {
        const SDL_Rect rows{0, run.first, size.w, run.count};
        // Just the changed rows are uploaded; the texture keeps the others from earlier frames.
        SDL_UpdateTexture(state.texture.get(), &rows, ScalerRows(state.scaler, run.first),
                          size.w * 4);
    }
    if (notice.count > 0) {
        const SDL_Rect rows{0, notice.first, size.w, notice.count};
        SDL_UpdateTexture(state.texture.get(), &rows, state.noticeRows.data(), size.w * 4);
    }
    // The back buffer is undefined after a present: clear it and copy the whole picture, 1:1.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect target{layout.target.x, layout.target.y, layout.target.w, layout.target.h};
    SDL_RenderCopy(renderer, state.texture.get(), nullptr, &target);
    SDL_RenderPresent(renderer);
    return true;
}

}  // namespace

// Tries the presenters in order of preference: a renderer if the choice reports hardware, then the
// X image, then the window surface. On failure error holds SDL's message and the window is closed
// again.
bool OpenWindow(WindowState& state, const Options& options, RendererChoice& choice,
                std::string& error) {
    state.aspect = options.aspect;
    const Size size = StartSize(options, state.aspect);
    state.windowedSize = size;
    state.window = MakeWindow(size, state.aspect);
    if (!state.window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version and fails without it, so it has to be filled in
    // first.
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    // The subsystem is checked at run time because an SDL built with X11 support can still be
    // running on another video driver, where the x11 fields mean nothing.
    const bool x11 = SDL_GetWindowWMInfo(state.window.get(), &info) == SDL_TRUE &&
                     info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr;
    choice.Ask(x11 ? info.info.x11.display : nullptr);
#else
    choice.Ask(nullptr);
#endif
    // Still hidden: a GL renderer may make the window again for its visual, unseen.
    if (choice.Hardware()) {
        const Uint32 flags = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        // A renderer that cannot be created leaves the handle empty, and that alone sends start-up
        // on to the X image or the surface.
        state.renderer.reset(SDL_CreateRenderer(state.window.get(), -1, flags));
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11) {  // the connection stays SDL's; its X window is only used without a renderer
        state.xDisplay = info.info.x11.display;
        // The descriptor is kept even when a renderer draws, since waiting for events doesn't
        // depend on the presenter.
        state.eventFd = ConnectionNumber(info.info.x11.display);
        if (!state.renderer) state.x11.Open(info.info.x11.display, info.info.x11.window);
    }
#endif
    if (!state.renderer && !state.x11.IsOpen()) {
        // The window's own surface, not one SDL would draw through a software GL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Asked for now so that a window that cannot be drawn on fails at start-up and not at the
        // first frame.
        if (SDL_GetWindowSurface(state.window.get()) == nullptr) {
            error = SDL_GetError();
            CloseWindow(state);
            return false;
        }
    }
    // True just when a renderer exists to pace the presents; the X image and the surface are shown
    // without waiting for the display.
    state.vsync = state.renderer && options.vsync;
    if (options.fullscreen) EnterFullscreen(state.window.get(), state.fullscreen);
    SDL_ShowWindow(state.window.get());
    SDL_ShowCursor(options.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    UpdateRefreshRate(state);
    return true;
}

// The order matters: SDL destroys a renderer's textures with it, so the texture goes first, and
// the renderer goes before the window it draws to. Handles that were never filled are simply
// empty, so a half-opened window can be closed too.
void CloseWindow(WindowState& state) {
    state.x11.Close();
    state.texture.reset();
    state.renderer.reset();
    state.window.reset();
}

// Returns true when a frame was put on the window. False covers both a failure and a picture that
// needed no update, so it cannot be read as an error by itself.
bool ShowPicture(WindowState& state, const std::uint8_t* indices, Size source,
                 const Palette32& palette) {
    if (!state.window) return false;
    if (state.renderer) return ShowThroughRenderer(state, indices, source, palette);
    if (state.x11.IsOpen()) return ShowOnX11(state, indices, source, palette);
    return ShowOnSurface(state, indices, source, palette);
}

// eventFd is set in OpenWindow when the window is on an X connection; WaitForEvents needs this to
// be true, as it uses that connection unchecked.
bool CanWaitForEvents(const WindowState& state) { return state.eventFd >= 0; }

#if defined(SDL_VIDEO_DRIVER_X11)
void WaitForEvents(const WindowState& state, std::uint64_t timeoutNs) {
    // What Xlib has read already is not on the connection any more.
    if (XEventsQueued(static_cast<Display*>(state.xDisplay), QueuedAlready) > 0) return;
    pollfd connection{state.eventFd, POLLIN, 0};
    // Splits the time into seconds and the rest: 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
    // ppoll takes nanoseconds where poll would round to milliseconds.
    const timespec timeout{static_cast<time_t>(timeoutNs / 1000000000ull),
                           static_cast<long>(timeoutNs % 1000000000ull)};
    ppoll(&connection, 1, &timeout, nullptr);  // an interruption is a wake-up like any other
}

bool EventsWaiting(const WindowState& state) {
    // Without a connection to ask, the answer is yes, so that a caller goes and polls SDL instead
    // of missing events.
    if (state.eventFd < 0) return true;
    if (XEventsQueued(static_cast<Display*>(state.xDisplay), QueuedAlready) > 0) return true;
    pollfd connection{state.eventFd, POLLIN, 0};
    // A zero timeout looks at the connection without sleeping.
    return poll(&connection, 1, 0) > 0;
}
#else
// Without an X connection CanWaitForEvents is false: events are polled.
void WaitForEvents(const WindowState&, std::uint64_t) {}
bool EventsWaiting(const WindowState&) { return true; }
#endif

void ToggleFullscreen(WindowState& state) {
    if (!state.window) return;
    // Decided once before the switch: the cursor below follows this value, whatever the window
    // reports while it is changing.
    const bool toFullscreen = !Fullscreen(state);
    if (toFullscreen) {
        EnterFullscreen(state.window.get(), state.fullscreen);
    } else {
        LeaveFullscreen(state.window.get(), state.fullscreen);
    }
    SDL_ShowCursor(toFullscreen ? SDL_DISABLE : SDL_ENABLE);
    UpdateRefreshRate(state);
}

bool IsFullscreen(const WindowState& state) { return state.window && Fullscreen(state); }

void NoteWindowSize(WindowState& state, Size size) {
    // Sizes reported during fullscreen are ignored, so windowedSize keeps the last size the window
    // had as a window.
    if (!state.window || Fullscreen(state) || size.w <= 0 || size.h <= 0) return;
    // Without a window manager nobody enforces the minimum hint: a smaller window is put back.
    const Size minimum = WindowSizeForScale(1, state.aspect);
    if (size.w < minimum.w || size.h < minimum.h) {
        // Each side is raised on its own: with a minimum of 320 x 240, a window of 300 x 500
        // becomes 320 x 500.
        size = {std::max(size.w, minimum.w), std::max(size.h, minimum.h)};
        SDL_SetWindowSize(state.window.get(), size.w, size.h);
    }
    state.windowedSize = size;
}

void UpdateRefreshRate(WindowState& state) {
    SDL_DisplayMode mode{};
    int hz = kFallbackRefreshHz;
    const int display = state.window ? SDL_GetWindowDisplayIndex(state.window.get()) : -1;
    // SDL gives a rate of 0 when it doesn't know it; the fallback then stays, which also keeps the
    // division below from dividing by zero.
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    state.refreshHz = static_cast<unsigned>(hz);
    // Whole microseconds, rounded down: 60 Hz gives 16666 and 144 Hz gives 6944.
    state.refreshUs = kUsPerSecond / static_cast<std::uint64_t>(hz);
}

}  // namespace platform::sdl
