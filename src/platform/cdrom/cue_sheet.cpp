// SPDX-License-Identifier: MIT
// platform/cdrom/cue_sheet.cpp: reads FILE, TRACK, INDEX, PREGAP, POSTGAP and FLAGS; skips the metadata.
#include "platform/cdrom/cue_sheet.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/base/text.h"

namespace platform::cdrom {
namespace {

// Turns the text of a cue sheet into files and tracks and stops at the first bad line.
// ParseCueSheet hands each line to Parser::Line, which splits it into tokens and picks a handler
// by the first one. The handlers work on the last file and its last track, and the parser's fields
// remember which numbers and positions may come next. A track or file is checked for completeness
// when the next one begins, so End must run after the last line to check the final pair.
struct ModeInfo {
    std::string_view name;
    bool audio;
    std::uint32_t sectorBytes;
};

// Track compares an upper-cased mode with these names, so they must stay in upper case.
// sectorBytes is the step from one sector to the next in a BINARY file.
constexpr std::array<ModeInfo, 9> kModes{{
    {"AUDIO", true, 2352},
    {"MODE1/2048", false, 2048},
    {"MODE1/2352", false, 2352},
    {"MODE2/2048", false, 2048},
    {"MODE2/2324", false, 2324},
    {"MODE2/2336", false, 2336},
    {"MODE2/2352", false, 2352},
    {"CDI/2336", false, 2336},
    {"CDI/2352", false, 2352},
}};

// The data bit of the control nibble, which CueTrack keeps in bits 4..7.
constexpr std::uint8_t kDataTrack = 0x40;

// Commands that only carry text for players and burners.
constexpr std::array<std::string_view, 17> kMetadata{
    "REM",       "CATALOG",   "CDTEXTFILE", "PERFORMER", "SONGWRITER", "TITLE",
    "ISRC",      "ARRANGER",  "COMPOSER",   "MESSAGE",   "DISC_ID",    "GENRE",
    "TOC_INFO1", "TOC_INFO2", "UPC_EAN",    "SIZE_INFO", "LANGUAGE"};

// File needs the quoted mark to tell a complete name from the first word of an unquoted name with
// blanks.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line at blanks; "..." is one token. False on an unclosed quote.
bool Tokenize(std::string_view line, std::vector<Token>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Token token;
        if (line[i] == '"') {
            // A token may be empty, since "" closes at once; File refuses such a name. The next
            // token may follow the closing quote without a blank.
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            token.text = std::string(line.substr(i + 1, close - i - 1));
            token.quoted = true;
            i = close + 1;
        } else {
            // A quote inside a bare word is an ordinary character; it opens a quoted token only at
            // the start.
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            token.text = std::string(line.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

bool ParseNumber(std::string_view s, std::uint32_t limit, std::uint32_t& value) {
    std::uint64_t number = 0;
    if (s.size() > 6 || !ParseDecimal(s, limit, number)) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// mm:ss:ff, 75 frames to the second; the result counts sectors.
bool ParseTime(std::string_view s, std::uint32_t& sectors) {
    // Without a first colon b becomes npos too, so one test covers both. 00:02:10 gives (0 * 60 +
    // 2) * 75 + 10 = 160 sectors, and the largest time, 999:59:74, gives 4,499,999, well within 32
    // bits.
    const std::size_t a = s.find(':');
    const std::size_t b = a == std::string_view::npos ? a : s.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    std::uint32_t m = 0, sec = 0, f = 0;
    if (!ParseNumber(s.substr(0, a), 999, m) || !ParseNumber(s.substr(a + 1, b - a - 1), 59, sec) ||
        !ParseNumber(s.substr(b + 1), 74, f))
        return false;
    sectors = (m * 60 + sec) * 75 + f;
    return true;
}

class Parser {
public:
    Parser(const std::string& cueName, CueSheet& sheet, std::string& error)
        : cueName_(cueName), sheet_(sheet), error_(error) {}

    bool Line(std::string_view line, int number) {
        line_ = number;
        if (!Tokenize(line, tokens_)) return Fail("unclosed quote");
        if (tokens_.empty()) return true;
        const std::string command = ToUpper(tokens_[0].text);
        if (command == "FILE") return File();
        if (command == "TRACK") return Track();
        if (command == "INDEX") return Index();
        if (command == "PREGAP") return Gap(true);
        if (command == "POSTGAP") return Gap(false);
        if (command == "FLAGS") return Flags();
        if (std::find(kMetadata.begin(), kMetadata.end(), command) != kMetadata.end()) return true;
        return Fail("unknown command " + tokens_[0].text);
    }

    bool End(int lastLine) {
        line_ = std::max(lastLine, 1);
        if (!CloseTrack() || !CloseFile()) return false;
        if (sheet_.files.empty()) return Fail("no FILE with a TRACK in the cue sheet");
        return true;
    }

private:
    bool Fail(const std::string& message) { return FailAt(line_, message); }
    bool FailAt(int line, const std::string& message) {
        error_ = cueName_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    // Null between a FILE and its first TRACK, because closing the old track clears trackOpen_.
    // The pointer goes into a vector and holds only until the next track or file is added.
    CueTrack* CurrentTrack() {
        if (sheet_.files.empty() || sheet_.files.back().tracks.empty() || !trackOpen_)
            return nullptr;
        return &sheet_.files.back().tracks.back();
    }

    bool CloseTrack() {
        // The track must be fetched before trackOpen_ is cleared, or CurrentTrack would return
        // null and the check would be skipped. index1Line serves as the "seen" mark because 0 is a
        // valid position for INDEX 01.
        CueTrack* track = CurrentTrack();
        trackOpen_ = false;
        if (track && track->index1Line == 0)
            return FailAt(track->line,
                          "track " + std::to_string(track->number) + " has no INDEX 01");
        return true;
    }

    bool CloseFile() {
        if (!sheet_.files.empty() && sheet_.files.back().tracks.empty())
            return FailAt(sheet_.files.back().line, "FILE without a TRACK");
        return true;
    }

    bool File() {
        if (tokens_.size() < 3) return Fail("FILE needs a name and a type");
        if (!CloseTrack() || !CloseFile()) return false;
        CueFile file;
        file.line = line_;
        if (tokens_[1].quoted || tokens_.size() == 3) {
            if (tokens_.size() != 3) return Fail("FILE needs a name and a type");
            file.name = tokens_[1].text;
        } else {  // an unquoted name with blanks in it
            // The last token is the type, so the name stops before it: FILE My Disc.bin BINARY
            // gives "My Disc.bin". Several blanks in a row come back as one.
            for (std::size_t i = 1; i + 1 < tokens_.size(); ++i)
                file.name += (i > 1 ? " " : "") + tokens_[i].text;
        }
        if (file.name.empty()) return Fail("FILE with an empty name");
        file.binary = ToUpper(tokens_.back().text) == "BINARY";
        sheet_.files.push_back(std::move(file));
        // Index times count from the start of their own file. lastTrack_ is kept, since track
        // numbers run on across files.
        lastPosition_ = 0;
        return true;
    }

    bool Track() {
        if (sheet_.files.empty()) return Fail("TRACK before any FILE");
        if (tokens_.size() != 3) return Fail("TRACK needs a number and a mode");
        if (!CloseTrack()) return false;
        CueTrack track;
        track.line = line_;
        std::uint32_t number = 0;
        if (!ParseNumber(tokens_[1].text, 99, number) || number == 0)
            return Fail("bad track number " + tokens_[1].text);
        // The first track may have any number from 1 to 99; after that each must be one higher, so
        // 3 may be followed by 4 but not by 5 or 3.
        if (lastTrack_ != 0 && number != static_cast<std::uint32_t>(lastTrack_) + 1)
            return Fail("track " + std::to_string(number) + " after track " +
                        std::to_string(lastTrack_));
        track.number = static_cast<int>(number);
        const std::string mode = ToUpper(tokens_[2].text);
        const auto info = std::find_if(kModes.begin(), kModes.end(),
                                       [&](const ModeInfo& m) { return m.name == mode; });
        if (info == kModes.end()) return Fail("unsupported track mode " + tokens_[2].text);
        track.audio = info->audio;
        track.sectorBytes = info->sectorBytes;
        track.control = track.audio ? 0 : kDataTrack;
        if (!track.audio && !sheet_.files.back().binary)
            return Fail("data track " + std::to_string(number) + " needs a BINARY file");
        sheet_.files.back().tracks.push_back(track);
        lastTrack_ = track.number;
        trackOpen_ = true;
        // These belong to one track. lastPosition_ is left alone because the next track continues
        // in the same file.
        nextIndex_ = 0;
        pregapSeen_ = false;
        postgapSeen_ = false;
        return true;
    }

    bool Index() {
        CueTrack* track = CurrentTrack();
        if (!track) return Fail("INDEX outside a TRACK");
        if (tokens_.size() != 3) return Fail("INDEX needs a number and a time");
        if (postgapSeen_) return Fail("INDEX after POSTGAP");
        std::uint32_t number = 0, position = 0;
        if (!ParseNumber(tokens_[1].text, 99, number))
            return Fail("bad index number " + tokens_[1].text);
        if (!ParseTime(tokens_[2].text, position)) return Fail("bad time " + tokens_[2].text);
        // When the first index is 01, the expected number moves up to match it. A track that
        // begins with INDEX 02 still fails, as 0 is expected.
        if (nextIndex_ == 0 && number == 1) nextIndex_ = 1;  // INDEX 00 is optional
        if (number != nextIndex_) return Fail("INDEX " + tokens_[1].text + " out of order");
        // The comparison runs across the tracks of a file, so positions never decrease within it.
        // Layout::File subtracts them as unsigned values and relies on this order. Equal positions
        // pass here.
        if (position < lastPosition_)
            return Fail("INDEX " + tokens_[1].text + " goes back in the file");
        lastPosition_ = position;
        // Positions of indexes above 01 are checked for order but not stored.
        if (number == 0) track->index0 = position;
        if (number == 1) {
            track->index1 = position;
            track->index1Line = line_;
        }
        ++nextIndex_;
        return true;
    }

    bool Gap(bool pre) {
        CueTrack* track = CurrentTrack();
        const char* name = pre ? "PREGAP" : "POSTGAP";
        if (!track) return Fail(std::string(name) + " outside a TRACK");
        if (tokens_.size() != 2) return Fail(std::string(name) + " needs a time");
        std::uint32_t sectors = 0;
        if (!ParseTime(tokens_[1].text, sectors)) return Fail("bad time " + tokens_[1].text);
        if (pre) {
            // nextIndex_ is still 0 only while the track has no INDEX.
            if (nextIndex_ != 0) return Fail("PREGAP after INDEX");
            if (pregapSeen_) return Fail("second PREGAP");
            track->pregap = sectors;
            // A separate mark is needed because PREGAP 00:00:00 is valid and leaves the length at
            // 0.
            pregapSeen_ = true;
        } else {
            if (track->index1Line == 0) return Fail("POSTGAP before INDEX 01");
            if (postgapSeen_) return Fail("second POSTGAP");
            track->postgap = sectors;
            postgapSeen_ = true;
        }
        return true;
    }

    bool Flags() {
        CueTrack* track = CurrentTrack();
        if (!track) return Fail("FLAGS outside a TRACK");
        for (std::size_t i = 1; i < tokens_.size(); ++i) {
            const std::string flag = ToUpper(tokens_[i].text);
            // Flags add to the bits set by the track mode: DCP on a data track gives 0x40 | 0x20 =
            // 0x60. SCMS is accepted but sets no bit.
            if (flag == "PRE") track->control |= 0x10;
            else if (flag == "DCP") track->control |= 0x20;
            else if (flag == "4CH") track->control |= 0x80;
            else if (flag != "SCMS") return Fail("unknown flag " + tokens_[i].text);
        }
        return true;
    }

    const std::string& cueName_;
    CueSheet& sheet_;
    std::string& error_;
    std::vector<Token> tokens_;
    int line_ = 0;
    // 0 until the first track, which frees that track from the numbering check.
    int lastTrack_ = 0;
    bool trackOpen_ = false;
    std::uint32_t nextIndex_ = 0;
    bool pregapSeen_ = false;
    bool postgapSeen_ = false;
    std::uint32_t lastPosition_ = 0;
};

}  // namespace

bool ParseCueSheet(std::string_view text, const std::string& cueName, CueSheet& sheet,
                   std::string& error) {
    // The sheet is filled while parsing, so after a failure it may hold the tracks read up to the
    // bad line.
    sheet = CueSheet{};
    Parser parser(cueName, sheet, error);
    LineReader lines(text);
    std::string_view line;
    int number = 0;
    while (lines.Next(line)) {
        number = lines.Number();
        if (line.find('\0') != std::string_view::npos) {
            error = cueName + ":" + std::to_string(number) + ": not a text file";
            return false;
        }
        if (!parser.Line(line, number)) return false;
    }
    return parser.End(number);
}

}  // namespace platform::cdrom
