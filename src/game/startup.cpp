// SPDX-License-Identifier: MIT
// game/startup.cpp: memory, the data files, the command-line word, and the picture.
#include "game/startup.h"

#include <string>

#include "game/fatal.h"
#include "game/flow.h"
#include "game/topten.h"
#include "image/pcx.h"

namespace game {

// Gets the program ready to play and shows the opening picture. StartupChecks goes through memory,
// score file, picture, font and command line, reporting each on the console; too little memory or
// an unusable score file ends the program, while a picture or font that cannot be used is only
// skipped. The results stay in p as ImagesMissing, FontLoaded and AarghMode. ShowIntroPicture does
// not look at ImagesMissing, and a failed load there is fatal.
constexpr std::uint8_t kYellow = platform::console::Yellow, kBlack = platform::console::Black;

// Ignores the case of ASCII letters but wants the whole word: aargh! matches, aargh!! does not.
bool IsAarghWord(const std::string& word) {
    std::string w = word.substr(0, 13);
    for (char& c : w)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w == "AARGH!";
}

// FileExists, with a line on stderr when the file is there but cannot be used.
static bool Usable(platform::Machine& m, const char* name) {
    const int error = FileCheck(m, name);
    // A missing file is an ordinary case, left to the caller's console message.
    if (error != 0 && error != platform::kFileNotFound) {
        m.ReportError(m.FullPath(name) + ": " + m.ErrorText(error) + "; not used");
    }
    return error == 0;
}

void StartupChecks(Program& p) {
    platform::Machine& m = p.machine;
    auto say = [&m](const char* s) { m.ConsoleWrite(s, kYellow, kBlack); };
    auto line = [&m](const char* s) {
        m.ConsoleWrite(s, kYellow, kBlack);
        m.ConsoleNewLine();
    };

    m.ConsoleWrite(kCreditBanner, platform::console::White, platform::console::Blue);
    m.ConsoleNewLine();

    say("Memory...");
    // The division rounds down, so 204,799 bytes count as 199 KB and fail, while 204,800 pass.
    if (m.FreeMemory() / 1024 < 200) {
        line("not enough. This game needs least 300 KB free conventional memory.");
        m.ReportError("not enough memory: the game needs at least 200 KB of it free");
        // The keyboard handler has to come off before the exit, as in FatalIoError.
        input::RemoveKeyboard(m);
        m.Exit(1);
    }
    line("enough");

    say("Top 10 data...");
    // Only a file that is not there is made anew; any other failure would wipe the table.
    if (const int error = FileCheck(m, kScoreFileName); error == 0) {
        line("found.");
    } else if (error == platform::kFileNotFound) {
        CreateScoreFile(p);
        line("not found. New created.");
        m.WaitMs(1000);
    } else {
        FatalIoError(p, error, kScoreFileName);
    }

    say("Images...");
    p.ImagesMissing = false;
    if (Usable(m, kPictureFileName)) {
        line("found.");
    } else {
        line("Image(s) not found. Will be skipped.");
        p.ImagesMissing = true;
        m.WaitMs(1000);
    }

    say("Font...");
    if (Usable(m, kFontFileName)) {
        text::LoadFont(m, p.text, kFontFileName);  // a part-read font still counts as loaded
        p.FontLoaded = true;
        line("found.");
    } else {
        line("Font not found. Using system font.");
        p.FontLoaded = false;
        m.WaitMs(1000);
    }

    const auto& words = m.Arguments();
    // Only the first argument counts, and having none leaves the mode off.
    p.AarghMode = IsAarghWord(words.empty() ? std::string() : words.front());
    if (p.AarghMode) line("Aargh!-mode activated");
}

bool ShowIntroPicture(Program& p) {
    platform::Machine& m = p.machine;
    video::ClearScreen(m, m.VideoMemory(), 0);
    video::ClearScreen(m, p.WorkScreen, 0);
    if (const int error = image::LoadPicture(m, kPictureFileName, p.WorkScreen); error != 0)
        FatalIoError(p, error, kPictureFileName);
    video::SavePalette(m, p.palette);
    // Black before the copy keeps the picture unseen until the fade-in; the palette must be saved
    // first, or there would be no colours to fade to.
    video::BlackPalette(m);
    video::CopyScreen(m, p.WorkScreen, m.VideoMemory());
    video::FadeIn(m, p.palette, 5);
    int n = 0;
    // Ends on Space or after 3,000 waits of 1 ms, about three seconds. The quit keys return at
    // once, with no fade and the picture still on screen.
    do {
        if (QuitRequested(p)) return true;
        m.WaitMs(1);
        ++n;
    } while (!KeyDown(p, input::key::Space) && n != 3000);
    video::FadeOut(m, p.palette, 5);
    video::ClearScreen(m, m.VideoMemory(), 0);
    video::ClearScreen(m, p.WorkScreen, 0);
    return false;
}

}  // namespace game
