// platform/replay/replay_format.h: what a replay file holds, its text form, and reading it back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::replay {

constexpr int kFormatVersion = 1;
constexpr const char* kMagic = "fizzlark-replay";

enum class CdromAtStart : std::uint8_t { None, Disc, DiscDoorOpen };

// Everything the game's run depends on besides the key bytes.
struct Header {
    std::string program;                 // the version that recorded it
    std::uint64_t seed = 0;              // the seed actually used
    std::optional<std::string> word;     // the first command-line word, if any
    std::uint64_t freeMemory = 0;
    CdromAtStart cdrom = CdromAtStart::None;
    std::optional<std::string> picture;  // SHA-256 of the files in use, hex; none when absent
    std::optional<std::string> font;
    std::optional<std::string> scoreFile;  // the score file's bytes at start; none when absent
    std::string recordedOn;              // "headless" or "window", and when: for people only
};

enum class EventKind : std::uint8_t {
    Bytes,     // key bytes delivered before read number `read`
    Quit,      // the quit request was first seen by the `count`th quit check after read `read`
    GameOver,  // a game ended: the score file was read back
    Entry,     // a new top-ten entry was saved
    Exit,      // the run ended at the `count`th event point after read `read`
};

struct Event {
    std::uint64_t read = 0;  // how many key-table reads came before it
    EventKind kind = EventKind::Bytes;
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    int speed = 0, place = 0, score = 0;  // Entry: speed and place 1..10
    std::string name;                     // Entry: the name as stored, code page 437
    int exitCode = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Outcome {
    int exitCode = 0;
    std::optional<std::string> scoreFile;  // SHA-256 of the score file at the end; none when absent
    std::string screen;                     // SHA-256 of the display and the DAC at the end
    unsigned games = 0;
};

struct ReplayFile {
    Header header;
    std::vector<Event> events;
    Outcome outcome;
};

// The text, in the order it is written as the run goes: header, one line per event, outcome.
std::string HeaderText(const Header& header);
std::string EventLine(const Event& event);
std::string OutcomeText(const Outcome& outcome, const std::vector<Event>& events);

// Reads a whole replay. A file that is not one, of another format version, cut short or damaged
// gives false and a reason ("line N: ..." where a line is at fault).
bool ParseReplay(std::string_view text, ReplayFile& replay, std::string& error);

// Quoted with C escapes for what is not printable ASCII, so any word or name survives a diff.
std::string Quote(std::string_view bytes);

}  // namespace platform::replay
