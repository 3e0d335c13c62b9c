// SPDX-License-Identifier: MIT
// platform/replay/replay_format.cpp: the replay's text, line by line, and a strict reader of it.
#include "platform/replay/replay_format.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace platform::replay {
namespace {

// Writes a replay as lines of text and reads that text back strictly. ReplayText joins the output
// of HeaderText, one EventLine per event and OutcomeText; ParseReplay takes the same sections in
// the same order through one Reader, whose position and line number the parse functions share. The
// version decides which fields an event line carries, so writer and reader have to branch on it
// alike. GameLines serves both sides: the writer prints its lines, and the reader works them out
// again from the events and compares. A refusal returns false and leaves its reason in the
// caller's error string.
constexpr char kHex[] = "0123456789abcdef";
// 76 characters are 19 whole base64 groups, so a full line carries 57 bytes. The reader joins the
// lines before decoding and does not depend on this length.
constexpr std::size_t kBase64Line = 76;
constexpr std::size_t kMaxNameBytes = 12;  // as the score file holds a name

// Declared ahead because ParseOutcome calls it before its definition.
std::vector<std::string> GameLines(const std::vector<Event>& events);

// ParseHeader matches these same words; a new state needs its word in both places.
const char* CdromWord(CdromAtStart c) {
    switch (c) {
        case CdromAtStart::Disc: return "disc";
        case CdromAtStart::DiscDoorOpen: return "disc-door-open";
        case CdromAtStart::None: break;
    }
    return "none";
}

// Each group of up to three bytes fills 24 bits from the top, with zeros for missing bytes, and
// gives n + 1 digits before the padding. The single byte 0x4D makes v = 0x4D0000, whose first two
// six-bit pieces are 19 and 16, so the result is "TQ==".
std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 3; ++j)
            v = v << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            out += j <= n ? kAlphabet[(v >> (18 - 6 * j)) & 63] : '=';
    }
    return out;
}

// The padding sign also gives -1, so FromBase64 has to deal with '=' before it asks here.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Empty text decodes to no bytes and succeeds. On failure out may hold the groups decoded so far.
bool FromBase64(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts only as the third or fourth character of the last group. Anywhere
            // else '=' falls through to Base64Value and is refused, and the pad test below refuses
            // a digit that follows padding, as in "AB=C".
            if (c == '=' && j >= 2 && i + 4 == text.size()) {
                ++pad;
                v <<= 6;
                continue;
            }
            const int d = Base64Value(c);
            if (d < 0 || pad > 0) return false;
            v = v << 6 | static_cast<std::uint32_t>(d);
        }
        // The group's bytes sit at bits 16, 8 and 0. With two padding signs only the one at bit 16
        // is real, with one sign the upper two.
        for (int j = 0; j < 3 - pad; ++j) out += static_cast<char>((v >> (16 - 8 * j)) & 0xFF);
    }
    return true;
}

// The reader's view of the file: one line at a time, with its number for the messages.
struct Lines {
    // Only a view: the lines and words handed out point into the caller's text, which has to
    // outlive them.
    std::string_view text;
    std::size_t at = 0;
    int number = 0;
    bool Next(std::string_view& line) {
        if (at >= text.size()) return false;
        const std::size_t end = text.find('\n', at);
        // Neither at nor number moves here, so the message names the last whole line, and AtEnd
        // still sees the leftover text.
        if (end == std::string_view::npos)
            return false;  // a last line without its end is cut short
        line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        return true;
    }
};

// Runs of spaces count as one separator, and leading or trailing ones add no word. Quotes matter
// only at the start of a word; such a word ends right behind its closing quote, even when no space
// follows.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (line[i] == '"') {  // a quoted word runs to its closing quote
            end = i + 1;
            while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
            // A backslash as the last character steps past the end, and a missing closing quote
            // stops at it; both are clamped to the line. Unquote then refuses the unfinished word.
            end = std::min(end + 1, line.size());
        } else {
            while (end < line.size() && line[end] != ' ') ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// Accepts plain decimal digits only, without sign, spaces or leading zeros, so each value has one
// spelling: "0" passes, "007" does not. Twenty digits are enough for the largest 64-bit number;
// from_chars reports what overflows T. When only the limit is exceeded, value has already been
// overwritten although the result is false.
template <typename T>
bool Number(std::string_view text, T& value, T limit = std::numeric_limits<T>::max()) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    // from_chars would take a minus sign for a signed T, such as the format version's int.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value <= limit;
}

// Lowercase only, matching kHex, so a digest or key byte has a single spelling.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes Quote. It is a little wider than the writer: a bare space inside the quotes is accepted,
// though Quote writes it as \x20.
bool Unquote(std::string_view text, std::string& out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    out.clear();
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) > 0x7E)
            return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // An escape needs a character of its own before the closing quote; without this, a text
        // ending in \" would use up its own terminator.
        if (i + 2 >= text.size()) return false;
        const char e = text[++i];
        if (e == '\\' || e == '"') {
            out += e;
        } else if (e == 'x' && i + 3 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // For \x20 this is 2 * 16 + 0 = 32, a space. The bound tested above keeps both digits
            // in front of the closing quote.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Checks the form only: 64 digits are the 32 bytes of a SHA-256 digest.
bool IsDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

// An absent file is the bare word none, which cannot be mistaken for a digest. A refused text
// leaves digest as it was.
bool OptionalDigest(std::string_view text, std::optional<std::string>& digest) {
    if (text == "none") {
        digest.reset();
        return true;
    }
    if (!IsDigest(text)) return false;
    digest = std::string(text);
    return true;
}

class Reader {
public:
    // Keeps a reference to the caller's error string and a view of its text, so both have to
    // outlive the reader.
    Reader(std::string_view text, std::string& error) : error_(error) { lines_.text = text; }

    // The next line, split, whose first word is `key` and which has `count` words in all.
    bool Expect(std::string_view key, std::size_t count, std::vector<std::string_view>& words) {
        std::string_view line;
        if (!lines_.Next(line)) return CutShort();
        // The words point into the whole text, not into the local line, so they stay valid after
        // later lines are read.
        words = Words(line);
        if (words.empty() || words[0] != key) return Fail("expected '" + std::string(key) + "'");
        if (words.size() != count)
            return Fail("'" + std::string(key) + "' takes " + std::to_string(count - 1) +
                        " values");
        return true;
    }
    // CutShort returns false, so a missing line both fails the call and sets the message.
    bool NextLine(std::string_view& line) { return lines_.Next(line) || CutShort(); }
    // Returns false so that a caller can refuse in one statement. The number is that of the last
    // line read, which is why checks come before the next line is fetched.
    bool Fail(const std::string& why) {
        error_ = "line " + std::to_string(lines_.number) + ": " + why;
        return false;
    }
    bool CutShort() {
        error_ = "cut short after line " + std::to_string(lines_.number) +
                 ": it has no outcome (the run that recorded it did not finish)";
        return false;
    }
    // True only when the last line taken ended the text exactly; an unterminated remainder counts
    // as more text.
    bool AtEnd() const { return lines_.at == lines_.text.size(); }

private:
    Lines lines_;
    std::string& error_;
};

// A score file's bytes: its size, then base64 in indented lines.
bool ScoreBlock(Reader& in, std::string_view sizeWord, std::string& bytes) {
    // The limit is checked before anything is collected, which also bounds the loop below.
    std::size_t size = 0;
    if (!Number(sizeWord, size, kMaxScoreFileBytes))
        return in.Fail("the score file's size is not a whole number of at most 65536");
    std::string encoded;
    // The size tells how many characters to expect, so no end mark is needed. 100 bytes make 34
    // groups or 136 characters, written as lines of 76 and 60. Size 0 reads no line at all.
    while (encoded.size() < (size + 2) / 3 * 4) {
        std::string_view line;
        if (!in.NextLine(line)) return false;
        // Two spaces and at least one character: every accepted line adds something, so the loop
        // ends.
        if (line.size() < 3 || line.substr(0, 2) != "  ")
            return in.Fail("the score file's lines are cut short");
        encoded += line.substr(2);
    }
    // The size comparison also catches wrong padding and an overlong last line, since one extra
    // group always decodes to more bytes than the size allows.
    if (!FromBase64(encoded, bytes) || bytes.size() != size)
        return in.Fail("the score file's bytes are damaged");
    return true;
}

// Starts with the size because the caller has already written the keyword on that line, and ends
// with its own newline. Empty contents give "0" and no indented lines, which is different from
// "none" for no file.
std::string ScoreBlockText(std::string_view bytes) {
    std::string s = std::to_string(bytes.size()) + "\n";
    const std::string encoded = Base64(bytes);
    for (std::size_t i = 0; i < encoded.size(); i += kBase64Line)
        s += "  " + encoded.substr(i, kBase64Line) + "\n";
    return s;
}

// The fields come in exactly the order HeaderText writes them; a missing, extra or swapped line is
// refused.
bool ParseHeader(Reader& in, Header& h) {
    std::vector<std::string_view> w;
    if (!in.Expect("program", 2, w)) return false;
    h.program = std::string(w[1]);
    if (!in.Expect("seed", 2, w)) return false;
    if (!Number(w[1], h.seed)) return in.Fail("the seed is not a whole number");
    if (!in.Expect("word", 2, w)) return false;
    // The bare word means there was none. A recorded word that happens to be none arrives in
    // quotes and takes the other branch.
    if (w[1] == "none") {
        h.word.reset();
    } else {
        std::string word;
        if (!Unquote(w[1], word)) return in.Fail("the word is not a quoted string");
        h.word = word;
    }
    if (!in.Expect("free-memory", 2, w)) return false;
    if (!Number(w[1], h.freeMemory)) return in.Fail("free memory is not a whole number");
    if (!in.Expect("cdrom", 2, w)) return false;
    if (w[1] == "none") h.cdrom = CdromAtStart::None;
    else if (w[1] == "disc") h.cdrom = CdromAtStart::Disc;
    else if (w[1] == "disc-door-open") h.cdrom = CdromAtStart::DiscDoorOpen;
    else return in.Fail("cdrom is none, disc or disc-door-open");
    if (!in.Expect("picture", 2, w)) return false;
    if (!OptionalDigest(w[1], h.picture)) return in.Fail("the picture is a SHA-256 digest or none");
    if (!in.Expect("font", 2, w)) return false;
    if (!OptionalDigest(w[1], h.font)) return in.Fail("the font is a SHA-256 digest or none");
    if (!in.Expect("score-file", 2, w)) return false;
    if (w[1] == "none") {
        h.scoreFile.reset();
    } else {
        std::string bytes;
        if (!ScoreBlock(in, w[1], bytes)) return false;
        h.scoreFile = bytes;
    }
    std::string_view line;
    if (!in.NextLine(line)) return false;
    if (!line.starts_with("recorded ")) return in.Fail("expected 'recorded'");
    // Taken whole from behind the nine characters of "recorded ", not split into words, so its
    // spaces survive.
    h.recordedOn = std::string(line.substr(9));
    return in.Expect("events", 1, w);
}

// Takes the words by value because it removes the time from them.
bool ParseEvent(Reader& in, int version, std::vector<std::string_view> w, Event& e) {
    if (w.empty()) return in.Fail("an empty line among the events");
    if (!Number(w[0], e.read)) return in.Fail("an event starts with its read number");
    if (version >= 2) {
        if (w.size() < 2 || w[1].size() < 2 || w[1][0] != '@' ||
            !Number(w[1].substr(1), e.timeUs, kMaxTimeUs))
            return in.Fail("an event's second word is its time, @ and whole microseconds");
        // Without the time, the positions below are the same in all versions: "120 @5000 quit 3"
        // becomes "120 quit 3".
        w.erase(w.begin() + 1);
    }
    // Has to follow the time, since from version 2 on the bound grows with it.
    if (e.read > MaxReadAt(version, e.timeUs))
        return in.Fail("read number " + std::string(w[0]) +
                       " is beyond what the run's time allows");
    if (w.size() < 2) return in.Fail("an event without anything in it");
    const std::string_view what = w[1];
    if (what == "quit" || what == "exit") {
        e.kind = what == "quit" ? EventKind::Quit : EventKind::Exit;
        // The count is the word after quit, but comes after the exit code in "exit 0 5".
        std::size_t at = 2;
        if (e.kind == EventKind::Exit) {
            if (w.size() != 4 || !Number(w[2], e.exitCode, 255))
                return in.Fail("exit takes a code 0..255 and a point");
            at = 3;
        } else if (w.size() != 3) {
            return in.Fail("quit takes the number of the check that saw it");
        }
        if (!Number(w[at], e.count) || (e.kind == EventKind::Quit && e.count == 0))
            return in.Fail("not a count: " + std::string(w[at]));
        return true;
    }
    if (what == "game-over") {
        e.kind = EventKind::GameOver;
        if (version < 2) return w.size() == 2 || in.Fail("game-over takes no values");
        // Using the event's own time as the limit keeps the time in play from exceeding it.
        if (w.size() != 3 || !Number(w[2], e.playUs, e.timeUs))
            return in.Fail("game-over takes its time in play, at most its time");
        return true;
    }
    if (what == "entry") {
        e.kind = EventKind::Entry;
        // Number has only an upper limit, so zero is refused separately for speed and place. The
        // name is measured after unquoting, where \x20 counts as one byte.
        if (w.size() != 6 || !Number(w[2], e.speed, 10) || e.speed == 0 ||
            !Number(w[3], e.place, 10) || e.place == 0 || !Number(w[4], e.score, 65535) ||
            !Unquote(w[5], e.name) || e.name.size() > kMaxNameBytes)
            return in.Fail(
                "entry takes speed 1..10, place 1..10, score and a quoted name of at most 12");
        return true;
    }
    // In version 1 hold and scores are no keywords; they fall through to the key bytes and are
    // refused there.
    if (what == "hold" && version >= 2) {
        e.kind = EventKind::Hold;
        if (w.size() != 3 || !Number(w[2], e.wallUs, kMaxTimeUs))
            return in.Fail("hold takes the wall time it lasted, in whole microseconds");
        return true;
    }
    if (what == "scores" && version >= 2) {
        e.kind = EventKind::Scores;
        if (w.size() != 3) return in.Fail("scores takes the score file's size, then its lines");
        // Reads on past this line, so a scores event spans several lines and the reader stands
        // behind its block afterwards.
        return ScoreBlock(in, w[2], e.scores);
    }
    e.kind = EventKind::Bytes;
    // There is at least one word here, so an event of this kind has at least one byte. "1c" gives
    // 1 * 16 + 12 = 28.
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i].size() != 2 || HexDigit(w[i][0]) < 0 || HexDigit(w[i][1]) < 0)
            return in.Fail("not a key byte (two lowercase hex digits): " + std::string(w[i]));
        e.bytes.push_back(static_cast<std::uint8_t>(HexDigit(w[i][0]) * 16 + HexDigit(w[i][1])));
    }
    return true;
}

// The outcome has to agree with the events already read, so this runs after the last of them.
bool ParseOutcome(Reader& in, int version, const std::vector<Event>& events, Outcome& o) {
    std::vector<std::string_view> w;
    std::string_view line;
    if (!in.NextLine(line)) return false;
    w = Words(line);
    // A version 1 file with this line falls to the other branch and is refused for lacking 'exit'.
    if (version >= 2 && w.size() == 2 && w[0] == "kept-game") {
        if (!Number(w[1], o.keptGame, 1u << 30) || o.keptGame == 0)
            return in.Fail("kept-game takes a game's number");
        if (events.empty() || events.back().kind != EventKind::Entry)
            return in.Fail("a kept game's replay ends at its entry");
    } else {
        if (w.size() != 2 || w[0] != "exit") return in.Fail("expected 'exit'");
        if (!Number(w[1], o.exitCode, 255)) return in.Fail("the exit code is 0..255");
        // The exit code stands in the file twice, in the last event and here, and both have to
        // match.
        if (events.empty() || events.back().kind != EventKind::Exit ||
            events.back().exitCode != o.exitCode)
            return in.Fail("the exit code differs from the run's last event");
    }
    if (!in.Expect("score-file", 2, w)) return false;
    if (!OptionalDigest(w[1], o.scoreFile))
        return in.Fail("the score file is a SHA-256 digest or none");
    if (!in.Expect("screen", 2, w)) return false;
    if (!IsDigest(w[1])) return in.Fail("the screen is a SHA-256 digest");
    o.screen = std::string(w[1]);
    if (!in.Expect("games", 2, w)) return false;
    if (!Number(w[1], o.games, 1u << 30)) return in.Fail("games is a whole number");
    // The per-game lines say again what the events say; they are there for people.
    const std::vector<std::string> games = GameLines(events);
    if (games.size() != o.games)
        return in.Fail("games differs from the game ends among the events");
    // The events stop at the kept game's entry, so its number equals the count of games: a replay
    // kept for game 3 holds three game ends.
    if (o.keptGame != 0 && o.keptGame != o.games)
        return in.Fail("a kept game's replay ends with that game");
    for (const std::string& expected : games) {
        if (!in.NextLine(line)) return false;
        if (line != expected) return in.Fail("expected '" + expected + "'");
    }
    if (!in.Expect("end", 1, w)) return false;
    // Even an empty line behind "end" is refused.
    return in.AtEnd() || in.Fail("text after the end");
}

// Each game with the place it earned: the entry saved after its end, if any.
std::vector<std::string> GameLines(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& e : events) {
        if (e.kind == EventKind::GameOver) {
            // Games are numbered from 1 by the lines made so far, so the first one becomes "game 1
            // no-place" until an entry says otherwise.
            lines.push_back("game " + std::to_string(lines.size() + 1) + " no-place");
        } else if (e.kind == EventKind::Entry && !lines.empty()) {
            // Replaces the latest game's line: after speed 3, place 2 and score 450 it reads "game
            // 1 speed 3 place 2 score 450". The line is already counted, hence no + 1. An entry
            // before any game end is ignored.
            lines.back() = "game " + std::to_string(lines.size()) + " speed " +
                           std::to_string(e.speed) + " place " + std::to_string(e.place) +
                           " score " + std::to_string(e.score);
        }
    }
    return lines;
}

}  // namespace

// The result is printable ASCII without spaces or line breaks, so any bytes fit in one word of a
// line. The bytes a b become "a\x20b" in quotes.
std::string Quote(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x21 || c > 0x7E) {  // also the space, so a quoted word has none
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::uint64_t MaxReadAt(int version, std::uint64_t timeUs) {
    if (version < 2) return kMaxReadsVersion1;
    // The time is capped before it is multiplied, so the bound stops growing at kMaxTimeUs.
    return std::min(timeUs, kMaxTimeUs) * kReadsPerUs + kReadSlack;
}

std::string HeaderText(const Header& h, int version) {
    std::string s = std::string(kMagic) + " " + std::to_string(version) + "\n";
    // Written without quotes: ParseHeader expects exactly one word, so the name has to be
    // non-empty and free of spaces.
    s += "program " + h.program + "\n";
    s += "seed " + std::to_string(h.seed) + "\n";
    s += "word " + (h.word ? Quote(*h.word) : std::string("none")) + "\n";
    s += "free-memory " + std::to_string(h.freeMemory) + "\n";
    s += std::string("cdrom ") + CdromWord(h.cdrom) + "\n";
    s += "picture " + h.picture.value_or("none") + "\n";
    s += "font " + h.font.value_or("none") + "\n";
    // ScoreBlockText ends its own last line, so only "none" brings a newline along.
    s += "score-file " + (h.scoreFile ? ScoreBlockText(*h.scoreFile) : std::string("none\n"));
    s += "recorded " + h.recordedOn + "\n";
    return s + "events\n";
}

std::string EventLine(const Event& e, int version) {
    std::string s = std::to_string(e.read);
    if (version >= 2) s += " @" + std::to_string(e.timeUs);
    switch (e.kind) {
        case EventKind::Bytes:
            // An event with no bytes would leave nothing behind the read number and time, which
            // ParseEvent refuses.
            for (std::uint8_t b : e.bytes) {
                s += ' ';
                s += kHex[b >> 4];
                s += kHex[b & 15];
            }
            break;
        case EventKind::Quit: s += " quit " + std::to_string(e.count); break;
        case EventKind::GameOver:
            s += " game-over";
            if (version >= 2) s += " " + std::to_string(e.playUs);
            break;
        case EventKind::Entry:
            s += " entry " + std::to_string(e.speed) + " " + std::to_string(e.place) + " " +
                 std::to_string(e.score) + " " + Quote(e.name);
            break;
        case EventKind::Exit:
            s += " exit " + std::to_string(e.exitCode) + " " + std::to_string(e.count);
            break;
        // Returns at once because the block already ends in a newline; a second one would leave an
        // empty line, which the reader refuses among the events.
        case EventKind::Scores: return s + " scores " + ScoreBlockText(e.scores);
        case EventKind::Hold: s += " hold " + std::to_string(e.wallUs); break;
    }
    return s + "\n";
}

std::string OutcomeText(const Outcome& o, const std::vector<Event>& events) {
    std::string s = "outcome\n";
    // A non-zero game number selects the kept-game form, and the exit code is then not written.
    s += o.keptGame != 0 ? "kept-game " + std::to_string(o.keptGame) + "\n"
                         : "exit " + std::to_string(o.exitCode) + "\n";
    s += "score-file " + o.scoreFile.value_or("none") + "\n";
    s += "screen " + o.screen + "\n";
    // The reader refuses the file unless this count equals the number of game lines that follow,
    // so games has to match the events given.
    s += "games " + std::to_string(o.games) + "\n";
    for (const std::string& line : GameLines(events)) s += line + "\n";
    return s + "end\n";
}

std::string ReplayText(const ReplayFile& replay) {
    std::string s = HeaderText(replay.header, replay.version);
    for (const Event& e : replay.events) s += EventLine(e, replay.version);
    return s + OutcomeText(replay.outcome, replay.events);
}

// replay is reset first; after a failure it holds whatever was read up to that point, so only a
// true result makes it usable.
bool ParseReplay(std::string_view text, ReplayFile& replay, std::string& error) {
    replay = ReplayFile{};
    const std::string magic = std::string(kMagic) + " ";
    if (!text.starts_with(magic)) {
        error = "not a fizzlark replay";
        return false;
    }
    Reader in(text, error);
    std::string_view line;
    if (!in.NextLine(line)) return false;
    int version = 0;
    if (!Number(line.substr(magic.size()), version, 1000) || version < kOldestFormatVersion ||
        version > kFormatVersion) {
        // At most 20 characters of the unknown version are quoted, which keeps the message short
        // for a damaged line.
        error = "replay format " + std::string(line.substr(magic.size(), 20)) +
                ", this program reads formats " + std::to_string(kOldestFormatVersion) + " to " +
                std::to_string(kFormatVersion);
        return false;
    }
    replay.version = version;
    if (!ParseHeader(in, replay.header)) return false;
    std::uint64_t lastTimeUs = 0;
    for (;;) {
        if (!in.NextLine(line)) return false;
        // Compared as a whole line before ParseEvent sees it, because it has no read number.
        if (line == "outcome") break;
        if (!replay.events.empty() && replay.events.back().kind == EventKind::Exit)
            return in.Fail("an event after the exit");
        // Tested before the event is parsed, so exactly kMaxEvents events are still accepted.
        if (replay.events.size() >= kMaxEvents)
            return in.Fail("more than " + std::to_string(kMaxEvents) + " events");
        Event e;
        if (!ParseEvent(in, version, Words(line), e)) return false;
        // Equal times are allowed; only a step backwards is refused.
        if (e.timeUs < lastTimeUs) return in.Fail("an event's time before the one above it");
        lastTimeUs = e.timeUs;
        replay.events.push_back(std::move(e));
    }
    return ParseOutcome(in, version, replay.events, replay.outcome);
}

}  // namespace platform::replay
