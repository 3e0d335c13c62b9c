// SPDX-License-Identifier: MIT
// game/flow.cpp: module start-up, the main sequence, the games, and ShutDown.
#include "game/flow.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/backdrop.h"
#include "game/play.h"
#include "game/startup.h"
#include "game/topten.h"

namespace game {

// Runs the whole program from start-up to farewell. RunProgram creates the one Program object,
// prepares it, starts the music and draws the backdrop once, then cycles through games until
// PlayGame or AfterGame ends the cycle. BackScreen keeps the untouched backdrop, from which each
// round refreshes the display. The exits in RunProgram go through ShutDown, which returns the
// screens and unhooks the keyboard, so anything taken during start-up needs its counterpart there.
const std::array<const char*, 10> ExitMessages = {
    "Winners don't use drugs. Or even hex-editors.",
    "Is there life outside Fizzlark?",
    "Cool way to get confused. And cheap.",
    "Fizzlark, made in mets\x84",
    "VAHVASTI SUOMALAINEN! KOSKENKORVA!",
    "Ooopps.. that was a wrong key. Type FIZZLARK and press enter!",
    "Just a bored player?",
    "Where do you want to go today? TO FIZZLARK!",
    "Too hard to get score over 2000? Slam your keyboard, and it's even more harder.",
    "Aaahh... Old good Disk Operating System again.. %)",
};

bool QuitRequested(Program& p) {
    if (p.machine.QuitAsked()) return true;
    return KeyDown(p, input::key::Alt) && KeyDown(p, input::key::X);
}

// Keeps the first four digits, so 12345 becomes "1234". ScoreText relies on this limit when it
// works out its padding.
std::string NumberText(unsigned value) { return std::to_string(value).substr(0, 4); }

// The 64 steps of 0.1 radian cover slightly more than a full circle. Entry 16 is 10 and entry 63
// rounds to 0, the value of entry 0, so the wave wraps without a jump.
void FillWobbleTable(std::array<std::int16_t, 64>& table) {
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::nearbyint(10.0 * std::sin(i / 10.0)));
}

void InitProgram(Program& p) {
    video::InitRowOffsets(p.rows);
    text::InitText(p.machine, p.text);
    input::InstallKeyboard(p.machine, p.keys);
    p.AarghMode = false;
    FillWobbleTable(p.WobbleTable);
    p.machine.SeedRandom();
    p.GameSpeed = 2;
}

void AllocateScreens(Program& p) {
    p.WorkScreen = video::AllocWorkScreen(p.machine);
    p.BackScreen = p.machine.TakeBlock(video::kScreenBytes);
}

[[noreturn]] void ShutDown(Program& p) {
    platform::Machine& m = p.machine;
    video::SetTextMode(m);
    m.GiveBlock(p.BackScreen);
    p.BackScreen = nullptr;
    video::FreeWorkScreen(m, p.WorkScreen);
    // The palette is saved and blacked before the farewell is written, so the text appears only as
    // FadeIn brings the colours back.
    video::SavePalette(m, p.palette);
    video::BlackPalette(m);
    m.ConsoleWrite(kCreditBanner, platform::console::White, platform::console::Blue);
    m.ConsoleWrite(ExitMessages[m.Random(10)], platform::console::LightGrey,
                   platform::console::Black);
    m.ConsoleNewLine();
    video::FadeIn(m, p.palette, 5);
    cdaudio::CdStop(m, p.cd);
    cdaudio::CdStop(m, p.cd);
    input::RemoveKeyboard(m);
    // Tests the same flag that decided whether RunProgram took this block, so AarghMode must not
    // change in between.
    if (p.AarghMode) m.GiveBlock(p.WobbleScreen);
    if (p.FontLoaded) text::FreeFont(m, p.text);
    m.Exit(0);
    std::abort();  // Exit does not return; this tells the compiler so
}

[[noreturn]] void RunProgram(platform::Machine& machine) {
    auto program = std::make_unique<Program>(machine);
    Program& p = *program;

    InitProgram(p);
    StartupChecks(p);
    if (p.AarghMode) p.WobbleScreen = machine.TakeBlock(video::kScreenBytes);

    machine.ConsoleWrite("Initializing CD-ROM drive(s)...", platform::console::Yellow,
                         platform::console::Black);
    machine.ConsoleNewLine();
    cdaudio::CdInit(machine, p.cd);
    if (p.cd.DoorOpen) cdaudio::CdCloseTray(machine, p.cd);
    cdaudio::PlayRandomTrack(machine, p.cd);

    AllocateScreens(p);
    video::SetGraphicsMode(machine);
    video::ClearScreen(machine, p.WorkScreen, 0);
    if (!p.ImagesMissing && ShowIntroPicture(p)) ShutDown(p);

    DrawBackdrop(p);
    video::CopyScreen(machine, p.WorkScreen, p.BackScreen);

    for (;;) {
        video::ClearScreen(machine, machine.VideoMemory(), 0);
        // The game before may have left pill tints or the red of DeathFade in the palette, so each
        // round sets it afresh. It is then saved and blacked so that the copied backdrop stays
        // dark until the fade.
        SetBasePalette(machine);
        video::SavePalette(machine, p.palette);
        video::BlackPalette(machine);
        video::CopyScreen(machine, p.BackScreen, machine.VideoMemory());
        video::FadeIn(machine, p.palette, 5);
        if (PlayGame(p) == GameOutcome::QuitProgram) ShutDown(p);
        if (!AfterGame(p)) ShutDown(p);
    }
}

}  // namespace game
