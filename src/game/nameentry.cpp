// SPDX-License-Identifier: MIT
// game/nameentry.cpp: the brighten to white, the name screen and its editing rules.
#include "game/nameentry.h"

#include "game/backdrop.h"

namespace game {

// Turns the finished game's screen white, then lets the player type a name on a screen of its own.
// EnterName sets the order: brighten, fade out, base palette, empty name screen, fade in, then
// ReadName. ReadName polls the held keys against NameKeyTable, passes the character to
// ApplyNameCharacter and has DrawNameScreen redraw WorkScreen, which is then copied to video
// memory. The name itself grows in p.PlayerName.
constexpr std::size_t kMaxNameLength = 11;

// The rows add up to exactly 42 entries, so a new key needs a larger array size here and in the
// header. Codes run upwards from each row's first: w, second in the row from 16, gets 17.
static constexpr std::array<NameKey, 42> MakeNameKeyTable() {
    std::array<NameKey, 42> t{};
    std::size_t n = 0;
    auto row = [&](std::uint8_t first, const char* chars) {
        for (std::uint8_t i = 0; chars[i] != 0; ++i)
            t[n++] = NameKey{static_cast<std::uint8_t>(first + i), chars[i]};
    };
    row(16, "qwertyuiop");
    row(30, "asdfghjkl");
    row(44, "zxcvbnm");
    row(57, " ");
    row(12, "-");
    row(53, "/");
    row(11, "0");
    row(2, "123456789");
    row(51, ",");
    row(52, ".");
    row(14, "\b");
    return t;
}
const std::array<NameKey, 42> NameKeyTable = MakeNameKeyTable();

void DrawNameScreen(Program& p, const std::string& name) {
    // The fresh background wipes the previous name, so an erased character also leaves the screen.
    video::CopyScreen(p.machine, p.BackScreen, p.WorkScreen);
    text::SetTextPos(p.text, 30, 30);
    text::SetTextColour(p.text, 63);
    text::DrawText(p.text, "You are really confused!-)", GameTextStyle(p), p.WorkScreen);
    text::SetTextColour(p.text, 53);
    text::DrawText(p.text, "Gimme your name:" + name, GameTextStyle(p), p.WorkScreen);
}

void ApplyNameCharacter(std::string& name, char character) {
    if (character == '\b') {
        if (!name.empty()) name.pop_back();
    } else if (name.size() < kMaxNameLength) {
        name += character;
    } else {
        // Size is at least 11 here, so back() is valid: abcdefghijk followed by z becomes
        // abcdefghijz.
        name.back() = character;
    }
}

static void BrightenToWhite(Program& p) {
    // A component at 0 needs 63 passes to reach 63, so 64 passes whiten any palette.
    for (int pass = 0; pass < 64; ++pass) {
        for (int i = 0; i < 256; ++i) {
            std::uint8_t r, g, b;
            video::GetPaletteEntry(p.machine, static_cast<std::uint8_t>(i), r, g, b);
            if (r < 63) ++r;
            if (g < 63) ++g;
            if (b < 63) ++b;
            video::SetPaletteEntry(p.machine, static_cast<std::uint8_t>(i), r, g, b);
        }
        p.machine.WaitMs(5);
    }
}

// The name typed until Enter; false when the player quits meanwhile.
static bool ReadName(Program& p) {
    for (;;) {
        if (QuitRequested(p)) return false;
        const NameKey* typed = nullptr;
        for (const NameKey& k : NameKeyTable)
            if (KeyDown(p, k.code)) typed = &k;
        const bool shift = KeyDown(p, input::key::LShift);
        if (typed) {
            char c = typed->character;
            if (shift) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                else if (c == '1') c = '!';
            }
            ApplyNameCharacter(p.PlayerName, c);
            DrawNameScreen(p, p.PlayerName);
            video::CopyScreen(p.machine, p.WorkScreen, p.machine.VideoMemory());
            video::WaitRetrace(p.machine);
            // X is a letter too: Alt+X pressed during a pass types it first, so the quit keys
            // also end the wait for the key's release.
            while (KeyDown(p, typed->code)) {
                if (QuitRequested(p)) return false;
            }
        }
        if (KeyDown(p, input::key::Enter)) return true;
    }
}

bool EnterName(Program& p) {
    BrightenToWhite(p);
    // Saved once the palette is white, so the fade-out starts there; the second save, taken before
    // the blackout, gives the fade-in its target.
    video::SavePalette(p.machine, p.palette);
    video::FadeOut(p.machine, p.palette, 5);
    video::ClearScreen(p.machine, p.machine.VideoMemory(), 0);
    SetBasePalette(p.machine);
    video::SavePalette(p.machine, p.palette);
    video::BlackPalette(p.machine);
    // Drawn with an empty name because PlayerName still holds the old one until it is cleared
    // below.
    DrawNameScreen(p, "");
    video::CopyScreen(p.machine, p.WorkScreen, p.machine.VideoMemory());
    video::FadeIn(p.machine, p.palette, 5);
    p.PlayerName.clear();
    p.machine.TypingText(true);
    const bool entered = ReadName(p);
    p.machine.TypingText(false);
    return entered;
}

}  // namespace game
