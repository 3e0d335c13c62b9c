// SPDX-License-Identifier: MIT
// game/topten.h: the ten best results of each speed, their file, and what runs after a game.
#pragma once
#include <optional>
#include <string>
#include "facts/game_facts.h"
#include "game/state.h"

namespace game {

using facts::kScoreFileName;

std::size_t EntryOffset(int place, int speed);
ScoreEntry GetEntry(const TopTenTable& table, int place, int speed);

// 0 when the file can be opened for reading (a regular file) and closed, else the error number;
// an empty name is not found.
int FileCheck(platform::Machine& machine, const std::string& name);
bool FileExists(platform::Machine& machine, const std::string& name);
void CreateScoreFile(Program& p);
void LoadTopTen(Program& p);
// Writes the table as it stands over the existing file.
void SaveTopTen(Program& p);
// Reads the file again under its lock, puts the entry where it belongs there (the table then
// holds the result) and writes it.
void SaveNewEntry(Program& p, const std::string& name, std::uint16_t score);

std::uint16_t FinalScore(std::int16_t snakeLength, bool aarghMode);
// The best place whose stored score is below the final score, in the current speed's list.
std::optional<int> FindPlace(const TopTenTable& table, int speed, std::uint16_t finalScore);
// Moves the entries from the place down one, puts the name and score there (no save).
void InsertEntry(TopTenTable& table, int speed, int place, const std::string& name,
                 std::uint16_t score);

bool AfterGame(Program& p);
void DrawTopTenList(Program& p);

}  // namespace game
