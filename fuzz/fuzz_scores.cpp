// fuzz/fuzz_scores.cpp: any bytes as the score file, then the table read, searched, drawn and
// changed as a game's end does.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "game/state.h"
#include "game/topten.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InWorkDir inWorkDir;
    fuzz::FuzzMachine& machine = fuzz::Machine();
    fuzz::WriteInput(game::kScoreFileName, data, size);
    const std::size_t freeBefore = machine.FreeMemory();
    game::Program p(machine);
    text::InitText(p.machine, p.text);
    video::InitRowOffsets(p.rows);
    std::vector<std::uint8_t> screen(video::kScreenBytes);
    p.WorkScreen = screen.data();
    try {
        game::LoadTopTen(p);
    } catch (const fuzz::ExitCalled& exit) {
        // Only a file shorter than the table is an input/output error here.
        machine.CloseLeftovers();
        if (size >= game::kTopTenBytes || exit.code != platform::kShortRead) __builtin_trap();
        fuzz::CheckNothingLeft(machine, freeBefore);
        return 0;
    }
    if (size < game::kTopTenBytes) __builtin_trap();
    fuzz::CheckNothingLeft(machine, freeBefore);

    // Drawing costs the most, so only one speed's list is drawn, before and after the inserts.
    p.GameSpeed = static_cast<std::uint8_t>(data[0] % game::kSpeeds);
    game::DrawTopTenList(p);
    for (int speed = 0; speed < game::kSpeeds; ++speed) {
        const std::uint16_t scores[] = {0, 1, 500, 65535};
        for (const std::uint16_t score : scores) {
            const auto place = game::FindPlace(p.topTen, speed, score);
            if (place && (*place < 0 || *place >= game::kPlaces)) __builtin_trap();
            if (place) game::InsertEntry(p.topTen, speed, *place, "FUZZY NAME 123", score);
        }
    }
    game::DrawTopTenList(p);
    return 0;
}
