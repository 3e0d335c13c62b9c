// SPDX-License-Identifier: MIT
// tools/window_probe.cpp: the windowed machine on a known picture, printing the keys it gets.
// Output, one line each: "ready" once the picture is up, "byte XX" for every byte the keyboard
// controller delivers, "down N" / "up N" when key-table entry N changes. Space turns the DAC
// into its complement (63 - v, with no video-memory write); Esc ends the probe (exit 0).
// `window_probe --plain-surface [--scale=N] [--no-aspect]` is the yardstick the window's
// benchmarks measure it against: the same picture in a plain SDL window through its surface,
// no machine behind it, a band of rows redrawn at 60 Hz; Esc or closing it ends it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/report.h"
#include "platform/config/options.h"
#include "platform/machine.h"
#ifdef FIZZ_WITH_SDL
#include <SDL.h>
#include "platform/sdl/sdl_machine.h"
#endif

namespace {

// The picture and palette the window test expects to see.
std::uint8_t PatternIndex(int x, int y) { return static_cast<std::uint8_t>(x + 7 * y); }
platform::Rgb PatternColour(int i) {
    return {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
            static_cast<std::uint8_t>(i * 5 % 64)};
}

struct ProbeKeys {
    std::array<volatile std::uint8_t, 128> keyDown{};
    // On a busy host a tap can come and go within one sweep of the keys; Esc must still end it.
    volatile bool escPressed = false;
};

void OnKeyByte(void* context, std::uint8_t byte) {
    auto& keys = *static_cast<ProbeKeys*>(context);
    std::printf("byte %02X\n", byte);
    keys.keyDown[byte & 0x7F] = byte < 0x80 ? 1 : 0;
    if (byte == 0x01) keys.escPressed = true;
}

#ifdef FIZZ_WITH_SDL
// What any SDL program does to show a picture: a window, its surface, nearest-pixel scaling.
int PlainSurface(int argc, char** argv) {
    int scale = 1;
    bool aspect = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0) scale = std::max(1, std::atoi(argv[i] + 8));
        if (std::strcmp(argv[i], "--no-aspect") == 0) aspect = false;
    }
    // The window's own surface: SDL would otherwise draw it through a GL renderer of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window_probe: %s\n", SDL_GetError());
        return 1;
    }
    const int w = 320 * scale, h = (aspect ? 240 : 200) * scale;
    SDL_Window* window =
        SDL_CreateWindow("Fizzlark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        std::fprintf(stderr, "window_probe: %s\n", SDL_GetError());
        return 1;
    }
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        const platform::Rgb c = PatternColour(i);
        palette[static_cast<std::size_t>(i)] =
            SDL_MapRGB(surface->format, static_cast<std::uint8_t>(c.r << 2),
                       static_cast<std::uint8_t>(c.g << 2), static_cast<std::uint8_t>(c.b << 2));
    }
    auto drawRows = [&](int first, int count, int shift) {
        SDL_LockSurface(surface);
        for (int y = first; y < first + count && y < surface->h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
            const int sy = y * 200 / surface->h;
            for (int x = 0; x < surface->w; ++x)
                row[x] = palette[PatternIndex(x * 320 / surface->w + shift, sy)];
        }
        SDL_UnlockSurface(surface);
    };
    drawRows(0, surface->h, 0);
    SDL_UpdateWindowSurface(window);
    std::printf("ready\n");
    std::fflush(stdout);
    // A band of 4 source rows (what a moving snake changes) redrawn each refresh.
    const int band = 4 * surface->h / 200;
    for (unsigned frame = 1;; ++frame) {
        SDL_Event event;
        bool done = false;
        while (SDL_PollEvent(&event)) {
            done |= event.type == SDL_QUIT ||
                    (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE);
        }
        if (done) break;
        const int first = static_cast<int>(frame * 7 % static_cast<unsigned>(surface->h - band));
        drawRows(first, band, static_cast<int>(frame));
        const SDL_Rect rect{0, first, surface->w, band};
        SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        SDL_Delay(16);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::printf("esc\n");
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef FIZZ_WITH_SDL
    if (argc > 1 && std::strcmp(argv[1], "--plain-surface") == 0) return PlainSurface(argc, argv);
    const platform::Options options = platform::ParseOptions(argc, argv);
    platform::Result<std::unique_ptr<platform::Machine>> made = platform::CreateSdlMachine(options);
    if (!made) platform::RefuseToStart(made.error().message);
    const std::unique_ptr<platform::Machine> machine = std::move(*made);
    machine->SetVideoMode(platform::VideoMode::Graphics);
    platform::Dac dac;
    for (int i = 0; i < 256; ++i) dac[static_cast<std::size_t>(i)] = PatternColour(i);
    machine->LoadDac(dac);
    std::uint8_t* screen = machine->VideoMemory();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = PatternIndex(x, y);
    }
    machine->VideoMemoryWritten();

    ProbeKeys keys;
    machine->HookKeyboard(&OnKeyByte, &keys);
    machine->WaitMs(100);  // more than a refresh: the picture is on the window now
    std::printf("ready\n");
    std::fflush(stdout);

    std::array<std::uint8_t, 128> seen{};
    constexpr std::uint8_t kSpace = 57;
    while (!machine->QuitAsked()) {
        for (std::size_t code = 0; code < seen.size(); ++code) {
            machine->PollKeyboard();
            const std::uint8_t now = keys.keyDown[code];
            if (now == seen[code]) continue;
            seen[code] = now;
            std::printf("%s %zu\n", now ? "down" : "up", code);
            std::fflush(stdout);
            if (code == kSpace && now) {
                for (int i = 0; i < 256; ++i) {
                    const platform::Rgb c = PatternColour(i);
                    machine->SetDac(
                        static_cast<std::uint8_t>(i),
                        {static_cast<std::uint8_t>(63 - c.r), static_cast<std::uint8_t>(63 - c.g),
                         static_cast<std::uint8_t>(63 - c.b)});
                }
            }
        }
        if (keys.escPressed) break;
    }
    machine->UnhookKeyboard();
    std::printf("%s\n", machine->QuitAsked() ? "quit" : "esc");
    machine->Exit(0);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "window_probe: built without the windowed machine\n");
    return 2;
#endif
}
