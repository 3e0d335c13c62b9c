// SPDX-License-Identifier: MIT
// platform/replay/replay_format.h: what a replay file holds, its text form, and reading it back.
// docs/replay-format.md describes the text for people and for other programs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::replay {

constexpr int kFormatVersion = 2;        // what is written
constexpr int kOldestFormatVersion = 1;  // what is still read: no times, plays at its old pace
constexpr const char* kMagic = "fizzlark-replay";

// What the reader takes at most, so a hostile file costs bounded memory and time.
constexpr std::size_t kMaxEvents = std::size_t{1} << 20;
constexpr std::size_t kMaxScoreFileBytes = 65536;             // in the header and in a scores event
constexpr std::uint64_t kMaxTimeUs = std::uint64_t{1} << 48;  // about 8.9 years
constexpr std::uint64_t kMaxReadsVersion1 = std::uint64_t{1} << 32;
// Format 2: no event's read number lies beyond kReadsPerUs x its time + kReadSlack. A headless
// read costs 1 us of its clock; a window reads far slower on average.
constexpr std::uint64_t kReadsPerUs = 16;
constexpr std::uint64_t kReadSlack = std::uint64_t{1} << 20;
std::uint64_t MaxReadAt(int version, std::uint64_t timeUs);

enum class CdromAtStart : std::uint8_t { None, Disc, DiscDoorOpen };

// Everything the game's run depends on besides the key bytes.
struct Header {
    std::string program;              // the version that recorded it
    std::uint64_t seed = 0;           // the seed actually used
    std::optional<std::string> word;  // the first command-line word, if any
    std::uint64_t freeMemory = 0;
    CdromAtStart cdrom = CdromAtStart::None;
    std::optional<std::string> picture;  // SHA-256 of the files in use, hex; none when absent
    std::optional<std::string> font;
    std::optional<std::string> scoreFile;  // the score file's bytes at start; none when absent
    std::string recordedOn;                // "headless" or "window", and when: for people only
    friend bool operator==(const Header&, const Header&) = default;
};

enum class EventKind : std::uint8_t {
    Bytes,     // key bytes delivered before read number `read`
    Quit,      // the quit request was first seen by the `count`th quit check after read `read`
    GameOver,  // a game ended: the score file was read back
    Entry,     // a new top-ten entry was saved
    Exit,      // the run ended at the `count`th event point after read `read`
    Scores,    // the score file held `scores` when the game next looked (another copy saved)
    Hold,      // the window held the game, its clock standing still, for `wallUs` of wall time
};

struct Event {
    std::uint64_t read = 0;  // how many key-table reads came before it
    std::uint64_t timeUs =
        0;  // format 2: the run's clock, microseconds since it began; 0 in format 1
    EventKind kind = EventKind::Bytes;
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint64_t playUs = 0;  // GameOver: the game's time in play (see the format's text)
    std::uint64_t wallUs = 0;  // Hold: the wall time it lasted; the run's clock does not count it
    int speed = 0, place = 0, score = 0;  // Entry: speed and place 1..10
    std::string name;                     // Entry: the name as stored, code page 437, at most 12
    std::string scores;                   // Scores: the score file's bytes
    int exitCode = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Outcome {
    int exitCode = 0;       // the whole run's; a kept game's replay has no exit
    unsigned keptGame = 0;  // a replay kept for game N (1..): it ends at that game's entry
    std::optional<std::string> scoreFile;  // SHA-256 of the score file at the end; none when absent
    std::string screen;                    // SHA-256 of the display and the DAC at the end
    unsigned games = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct ReplayFile {
    int version = kFormatVersion;  // the format it was read from
    Header header;
    std::vector<Event> events;
    Outcome outcome;
};

// The text, in the order it is written as the run goes: header, one line per event, outcome.
std::string HeaderText(const Header& header, int version = kFormatVersion);
std::string EventLine(const Event& event, int version = kFormatVersion);
std::string OutcomeText(const Outcome& outcome, const std::vector<Event>& events);
// A whole file in replay.version's format.
std::string ReplayText(const ReplayFile& replay);

// Reads a whole replay. A file that is not one, of another format version, cut short or damaged
// gives false and a reason ("line N: ..." where a line is at fault).
bool ParseReplay(std::string_view text, ReplayFile& replay, std::string& error);

// Quoted with C escapes for what is not printable ASCII, so any word or name survives a diff.
std::string Quote(std::string_view bytes);

}  // namespace platform::replay
