// tools/window_probe.cpp: the windowed machine on a known picture, printing the keys it gets.
// Output, one line each: "ready" once the picture is up, "byte XX" for every byte the keyboard
// controller delivers, "down N" / "up N" when key-table entry N changes. Space turns the DAC
// into its complement (63 - v, with no video-memory write); Esc ends the probe (exit 0).
#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/machine.h"
#include "platform/config/options.h"
#ifdef FIZZ_WITH_SDL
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
};

void OnKeyByte(void* context, std::uint8_t byte) {
    auto& keys = *static_cast<ProbeKeys*>(context);
    std::printf("byte %02X\n", byte);
    keys.keyDown[byte & 0x7F] = byte < 0x80 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef FIZZ_WITH_SDL
    const platform::Options options = platform::ParseOptions(argc, argv);
    auto machine = platform::CreateSdlMachine(options);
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
    constexpr std::uint8_t kEsc = 1;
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
                    machine->SetDac(static_cast<std::uint8_t>(i),
                                    {static_cast<std::uint8_t>(63 - c.r),
                                     static_cast<std::uint8_t>(63 - c.g),
                                     static_cast<std::uint8_t>(63 - c.b)});
                }
            }
        }
        if (seen[kEsc]) break;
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
