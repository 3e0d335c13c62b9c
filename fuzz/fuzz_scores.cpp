// SPDX-License-Identifier: MIT
// fuzz/fuzz_scores.cpp: any bytes as the score file, then the table read, searched, drawn and
// changed as a game's end does, a new entry saved over it and a new file created.
#include <algorithm>
#include <cstdint>
#include <filesystem>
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
        // The save reads the file again and refuses it the same way, leaving it as it was.
        try {
            game::SaveNewEntry(p, "FUZZ", 1);
            __builtin_trap();
        } catch (const fuzz::ExitCalled& again) {
            if (again.code != platform::kShortRead) __builtin_trap();
        }
        if (fuzz::ReadWhole(game::kScoreFileName) != std::vector<std::uint8_t>(data, data + size))
            __builtin_trap();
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

    // The save merges into what the file holds, by the same place rules; the file is the result.
    const std::uint16_t score = static_cast<std::uint16_t>(data[size - 1] | data[0] << 8);
    game::TopTenTable expected;
    std::copy(data, data + game::kTopTenBytes, expected.bytes.begin());
    if (const auto place = game::FindPlace(expected, p.GameSpeed, score))
        game::InsertEntry(expected, p.GameSpeed, *place, "FUZZ", score);
    try {
        game::SaveNewEntry(p, "FUZZ", score);
    } catch (const fuzz::ExitCalled&) {
        __builtin_trap();
    }
    const std::vector<std::uint8_t> saved = fuzz::ReadWhole(game::kScoreFileName);
    if (saved != std::vector<std::uint8_t>(expected.bytes.begin(), expected.bytes.end()) ||
        p.topTen.bytes != expected.bytes)
        __builtin_trap();

    // A first run: the current speed's entries emptied, the other speeds written as they are.
    std::filesystem::remove(game::kScoreFileName);
    try {
        game::CreateScoreFile(p);
    } catch (const fuzz::ExitCalled&) {
        __builtin_trap();
    }
    const std::vector<std::uint8_t> made = fuzz::ReadWhole(game::kScoreFileName);
    if (made.size() != game::kTopTenBytes) __builtin_trap();
    for (int place = 0; place < game::kPlaces; ++place) {
        const std::size_t at = game::EntryOffset(place, p.GameSpeed);
        if (made[at] != 0 || made[at + 13] != 0 || made[at + 14] != 0) __builtin_trap();
    }
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().starts_with(".fizzlark-")) __builtin_trap();
    return 0;
}
