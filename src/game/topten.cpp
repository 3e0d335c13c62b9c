// SPDX-License-Identifier: MIT
// game/topten.cpp: the score file, the final score, the place search and the insertion.
#include "game/topten.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "game/fatal.h"
#include "game/nameentry.h"
#include "game/prompt.h"

namespace game {

// Keeps the ten best results of each speed in one byte image that has the same layout in memory
// and on disk; place 2 at speed 3 starts at 2 * 150 + 3 * 15 = 345. After a game, AfterGame loads
// the file, works out the score and looks for a place, and only a placed score leads to the name
// entry. SaveNewEntry then places the score again in the file's current contents, and the prompt
// draws its list from the resulting table. Places and speeds are not range-checked, so callers
// must pass valid ones. File errors end in FatalIoError.
std::size_t EntryOffset(int place, int speed) {
    return static_cast<std::size_t>(place) * kPlaceBytes +
           static_cast<std::size_t>(speed) * kEntryBytes;
}

// Hands over the length byte unchecked, so it may exceed 12 and users must limit it. The score is
// low byte first: 44 and 1 give 44 + 256 = 300.
ScoreEntry GetEntry(const TopTenTable& table, int place, int speed) {
    const std::uint8_t* r = table.bytes.data() + EntryOffset(place, speed);
    ScoreEntry e;
    e.NameLength = r[0];
    std::copy(r + 1, r + 1 + kNameBytes, e.Name.begin());
    e.Score = static_cast<std::uint16_t>(r[kScoreOffset] | (r[kScoreOffset + 1] << 8));
    return e;
}

int FileCheck(platform::Machine& machine, const std::string& name) {
    if (name.empty()) return platform::kFileNotFound;
    platform::FileHandle f;
    if (const int error = machine.OpenFile(name, platform::OpenMode::Read, f)) return error;
    return machine.CloseFile(f);
}

bool FileExists(platform::Machine& machine, const std::string& name) {
    return FileCheck(machine, name) == 0;
}

// Comes back only when the error is 0, so callers can go straight on to their next step.
static void Check(Program& p, int error) {
    if (error != 0) FatalIoError(p, error, kScoreFileName);
}

// The table a short score file would have given: it says what is wrong and what to do.
[[noreturn]] static void WrongSize(Program& p, std::size_t size) {
    const std::string reason = "the file holds " + std::to_string(size) + " bytes, not " +
                               std::to_string(kTopTenBytes) +
                               "; move it away and a new one is made at the next start";
    FatalIoError(p, platform::kShortRead, kScoreFileName, reason);
}

// Empties only the entries of the current speed, but writes the whole table; the other speeds go
// out as they stand in memory.
void CreateScoreFile(Program& p) {
    for (int place = 0; place < kPlaces; ++place) {
        std::uint8_t* r = p.topTen.bytes.data() + EntryOffset(place, p.GameSpeed);
        r[0] = 0;  // the name's characters stay as they are
        r[kScoreOffset] = r[kScoreOffset + 1] = 0;
    }
    Check(p, p.machine.ReplaceFile(kScoreFileName, platform::ReplaceMode::CreateNew,
                                   [&p](std::vector<std::uint8_t>& contents) {
                                       contents.assign(p.topTen.bytes.begin(),
                                                       p.topTen.bytes.end());
                                       return 0;
                                   }));
}

void LoadTopTen(Program& p) {
    platform::FileHandle f;
    Check(p, p.machine.OpenFile(kScoreFileName, platform::OpenMode::Read, f));
    std::size_t got = 0;
    int error = p.machine.ReadFile(f, p.topTen.bytes.data(), kTopTenBytes, got);
    // A short file may show up as an error or merely as a low count; both become the same error. A
    // longer file passes, and only its first kTopTenBytes are used.
    if (error == 0 && got < kTopTenBytes) error = platform::kShortRead;
    // Goes before the general check, which could not tell the user how many bytes were found.
    if (error == platform::kShortRead) WrongSize(p, got);
    Check(p, error);
    Check(p, p.machine.CloseFile(f));
}

// Under the file's lock: `change` sees what the file holds now and leaves in the table what
// it is to hold.
static void ReplaceScoreFile(Program& p,
                             const std::function<void(const std::vector<std::uint8_t>&)>& change) {
    // Carries the size out of the callback, for the message after ReplaceFile has returned.
    std::size_t shortSize = 0;
    const int error = p.machine.ReplaceFile(
        kScoreFileName, platform::ReplaceMode::Update, [&](std::vector<std::uint8_t>& contents) {
            // Checked before `change` runs, because SaveNewEntry copies kTopTenBytes out of the
            // contents without a test of its own.
            if (contents.size() < kTopTenBytes) {
                shortSize = contents.size();
                return platform::kShortRead;
            }
            change(contents);
            contents.assign(p.topTen.bytes.begin(), p.topTen.bytes.end());
            return 0;
        });
    if (error == platform::kShortRead) WrongSize(p, shortSize);
    Check(p, error);
}

void SaveTopTen(Program& p) {
    // The change does nothing, so the table in memory wins over whatever the file holds.
    ReplaceScoreFile(p, [](const std::vector<std::uint8_t>&) {});
}

// Another copy may have saved since this game ended: its entries count, and this one goes
// where the same rules put it among them.
void SaveNewEntry(Program& p, const std::string& name, std::uint16_t score) {
    ReplaceScoreFile(p, [&](const std::vector<std::uint8_t>& current) {
        std::copy(current.begin(), current.begin() + kTopTenBytes, p.topTen.bytes.begin());
        // The place found before the name was typed may be out of date. If better scores have
        // filled the list meanwhile, there is no place and the entry is dropped.
        if (const std::optional<int> place = FindPlace(p.topTen, p.GameSpeed, score))
            InsertEntry(p.topTen, p.GameSpeed, *place, name, score);
    });
}

std::uint16_t FinalScore(std::int16_t snakeLength, bool aarghMode) {
    // The first 20 of length earn nothing, and the floor of 0 keeps a shorter length from wrapping
    // round to a huge unsigned score.
    const int base = std::max(snakeLength - 20, 0);
    if (!aarghMode) return static_cast<std::uint16_t>(base);
    // 1.1 times, an exact half to the even neighbour.
    int q = base * 11 / 10;
    // Integer arithmetic keeps the halves exact. Base 5 gives 55: q = 5, r = 5, q is odd, so 6.
    // Base 15 gives 165: q = 16, r = 5, q is even, so 16 stays.
    const int r = base * 11 % 10;
    if (r > 5 || (r == 5 && q % 2 == 1)) ++q;
    return static_cast<std::uint16_t>(q);
}

std::optional<int> FindPlace(const TopTenTable& table, int speed, std::uint16_t finalScore) {
    std::optional<int> place;
    // Runs from the bottom up and lets later matches overwrite earlier ones, so the topmost place
    // wins. The comparison is strict: a tie goes below the equal score already there, and a score
    // of 0 gets no place.
    for (int i = kPlaces - 1; i >= 0; --i)
        if (GetEntry(table, i, speed).Score < finalScore) place = i;
    return place;
}

// Copies the length byte as it stands and at most the 12 characters the field holds.
static void CopyEntry(TopTenTable& table, int from, int to, int speed) {
    const std::uint8_t* src = table.bytes.data() + EntryOffset(from, speed);
    std::uint8_t* dst = table.bytes.data() + EntryOffset(to, speed);
    dst[0] = src[0];
    std::copy(src + 1, src + 1 + std::min<std::size_t>(src[0], kNameBytes), dst + 1);
    dst[kScoreOffset] = src[kScoreOffset];
    dst[kScoreOffset + 1] = src[kScoreOffset + 1];
}

void InsertEntry(TopTenTable& table, int speed, int place, const std::string& name,
                 std::uint16_t score) {
    // Starts at the bottom so that each entry is copied before it is overwritten; the last one
    // drops out. For place 7, entry 8 moves to 9, then 7 to 8. For the last place nothing moves.
    for (int i = kPlaces - 2; i >= place; --i) CopyEntry(table, i, i + 1, speed);
    std::uint8_t* r = table.bytes.data() + EntryOffset(place, speed);
    const std::size_t n = std::min(name.size(), kNameBytes);
    // A shorter name leaves old characters behind it in the field; the length byte keeps them from
    // being shown.
    r[0] = static_cast<std::uint8_t>(n);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), r + 1);
    r[kScoreOffset] = static_cast<std::uint8_t>(score & 0xFF);
    r[kScoreOffset + 1] = static_cast<std::uint8_t>(score >> 8);
}

bool AfterGame(Program& p) {
    // Must come first, as the place is searched in the list the file holds now.
    LoadTopTen(p);
    const std::uint16_t score = FinalScore(p.game.SnakeLength, p.AarghMode);
    const std::optional<int> place = FindPlace(p.topTen, p.GameSpeed, score);
    if (!place) return NewGamePrompt(p);
    // False here skips both the save and the prompt, and the caller gets the same false as for a
    // declined new game.
    if (!EnterName(p)) return false;
    SaveNewEntry(p, p.PlayerName, score);
    return NewGamePrompt(p);
}

void DrawTopTenList(Program& p) {
    text::SetTextGradient(p.text, 31, 63);
    for (int i = 0; i < kPlaces; ++i) {
        // Rows 40, 52 and so on down to 148 for the tenth place.
        const auto y = static_cast<std::uint16_t>(40 + 12 * i);
        const ScoreEntry e = GetEntry(p.topTen, i, p.GameSpeed);
        // The length byte comes from the file and could be as high as 255; without the limit the
        // string would read past the name array.
        const std::size_t length = std::min<std::size_t>(e.NameLength, kNameBytes);
        text::SetTextPos(p.text, 30, y);
        text::DrawText(
            p.text,
            std::string(e.Name.begin(), e.Name.begin() + static_cast<std::ptrdiff_t>(length)),
            GameTextStyle(p), p.WorkScreen);
        p.NumberText = NumberText(e.Score);
        // Lines the scores up on the right at x = 280, counting 6 pixels a character: one digit
        // starts at 274, four at 256.
        text::SetTextPos(p.text, static_cast<std::uint16_t>(280 - 6 * p.NumberText.size()), y);
        text::SetTextAttribute(p.text, 0, 1);
        text::DrawText(p.text, p.NumberText, GameTextStyle(p), p.WorkScreen);
        // Switched back for the next name, which would otherwise be drawn with the score's
        // attribute.
        text::SetTextAttribute(p.text, 0, 0);
    }
}

}  // namespace game
