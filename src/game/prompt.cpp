// SPDX-License-Identifier: MIT
// game/prompt.cpp: new game or not, the speed, and the music key.
#include "game/prompt.h"

#include <cstring>

#include "game/backdrop.h"
#include "game/topten.h"

namespace game {

// Asks whether to play again, while the digit keys change the game speed and P starts a random CD
// track. NewGamePrompt fades the old screen out, has DrawPromptScreen build the new one from
// BackScreen in WorkScreen, then polls the keys until there is an answer or a quit. ReadSpeedKeys
// changes p.GameSpeed and patches the label straight in video memory; the loop then redraws the
// whole screen.
void DrawSpeedLabel(Program& p, video::Screen screen) {
    // Speeds 0 to 9 are shown as 1 to 10, so key 0 gives the label 1.
    p.NumberText = NumberText(p.GameSpeed + 1u);
    text::SetTextPos(p.text, 5, 183);
    text::SetTextColour(p.text, 0);
    text::DrawText(p.text, "Game speed:" + p.NumberText, GameTextStyle(p), screen);
}

void ReadSpeedKeys(Program& p) {
    const std::uint8_t before = p.GameSpeed;
    // Keys 0, 1, .. 9 in that order: the highest digit held wins.
    if (KeyDown(p, input::key::Digit0)) p.GameSpeed = 0;
    for (std::uint8_t d = 1; d <= 9; ++d)
        if (KeyDown(p, static_cast<std::uint8_t>(input::key::Digit1 + d - 1))) p.GameSpeed = d;
    if (p.GameSpeed == before) return;
    // Rows 185..198 only: the label's top two rows are left as they are.
    constexpr std::size_t kLabelBytes = 14 * video::kWidth;  // 4,480
    // BackScreen has the same layout as video memory, so one offset serves both; 14 rows from 185
    // end at 198.
    const std::size_t start = p.rows.RowOffset[185];
    std::memcpy(p.machine.VideoMemory() + start, p.BackScreen + start, kLabelBytes);
    DrawSpeedLabel(p, p.machine.VideoMemory());
}

void DrawPromptScreen(Program& p) {
    video::CopyScreen(p.machine, p.BackScreen, p.WorkScreen);
    text::SetTextPos(p.text, 1, 2);
    text::SetTextColour(p.text, 0);
    text::DrawText(p.text, "NEW GAME? (Y/N) - Press 0-9 to set speed", GameTextStyle(p),
                   p.WorkScreen);
    DrawSpeedLabel(p, p.WorkScreen);
    DrawTopTenList(p);
    video::CopyScreen(p.machine, p.WorkScreen, p.machine.VideoMemory());
}

static void FadeAway(Program& p) {
    // Takes the palette now in force, so the fade does not start from an older saved one.
    video::SavePalette(p.machine, p.palette);
    video::FadeOut(p.machine, p.palette, 5);
}

bool NewGamePrompt(Program& p) {
    FadeAway(p);
    video::ClearScreen(p.machine, p.machine.VideoMemory(), 0);
    SetBasePalette(p.machine);
    video::SavePalette(p.machine, p.palette);
    video::BlackPalette(p.machine);
    DrawPromptScreen(p);
    video::FadeIn(p.machine, p.palette, 5);

    enum class Answer { None, Yes, No } answer = Answer::None;
    const platform::KeysUsedFor labels(p.machine, platform::Machine::KeyUse::Labels);
    for (;;) {
        if (QuitRequested(p)) return false;
        if (KeyDown(p, input::key::Y) || KeyDown(p, input::key::Enter)) answer = Answer::Yes;
        // Tested after yes, so no wins when both are held in the same pass.
        if (KeyDown(p, input::key::N) || KeyDown(p, input::key::Esc)) answer = Answer::No;
        if (KeyDown(p, input::key::P)) {
            if (p.cd.RedBookAddressing == 1) {
                cdaudio::CdStop(p.machine, p.cd);
                cdaudio::CdStop(p.machine, p.cd);
            }
            cdaudio::PlayRandomTrack(p.machine, p.cd);
            // Waits for the release, so one press starts one track; no other key is read
            // meanwhile.
            while (KeyDown(p, input::key::P)) {}
        }
        const std::uint8_t speed = p.GameSpeed;
        ReadSpeedKeys(p);
        // The top ten belongs to the speed, so a new label alone would leave the wrong list
        // showing.
        if (p.GameSpeed != speed) DrawPromptScreen(p);
        // Leaves only after the speed keys are read, so a digit held along with the answer still
        // counts.
        if (answer != Answer::None) break;
    }
    FadeAway(p);
    return answer == Answer::Yes;
}

}  // namespace game
