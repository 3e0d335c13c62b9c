// SPDX-License-Identifier: MIT
// platform/config/knobs.cpp: the one table of knobs the command line, --help and the settings file are made from.
#include "platform/config/knobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/base/text.h"
#include "platform/config/http_address.h"

namespace platform {
namespace {

// Describes each setting of the program as a row of data with small functions attached, and looks
// rows up by option name or by settings-file name. A command-line value arrives as a Given, whose
// checking methods either return a usable value or end the start-up, and the row's function then
// stores it in Options. A value from the settings file goes through the row's read, which returns
// an empty string on success or the complaint as text, so a bad file entry does not end the run
// here. Where a row has a take, that function copies the value from Settings to Options, and
// CommandLineGave tells whether an option has already decided it.
constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxVramCostUs = 1000000000;  // 1000 s: beyond it the clock could overflow
constexpr std::uint64_t kMaxFreeMemory = 4u << 20;    // 4 MiB: more than any DOS machine had free
constexpr unsigned kMaxWindowSide = 16384;            // pixels; beyond any desktop

// Does not return, which the checks in Given rely on: the code after a failed check can assume a
// good value.
[[noreturn]] void Refuse(const std::string& line) { RefuseToStart(line); }

// What is wrong with a value, in the same words on the command line and in the file.
std::string NotWholeIn(std::uint64_t low, std::uint64_t high) {
    return "not a whole number in " + std::to_string(low) + ".." + std::to_string(high);
}
// An empty string means that nothing is wrong. The readers below and Given::Check share this
// convention, so a result can be passed straight on.
std::string AddressProblem(std::string_view v) {
    return IsHttpAddress(std::string(v)) ? "" : "not an http:// or https:// address";
}

// The result says whether the word was recognised, while out carries its meaning: "off" returns
// true with out false. Matching is exact, so "Yes" is refused, and out keeps its old value when
// nothing matches.
bool ParseBool(std::string_view v, bool& out) {
    for (std::string_view yes : {"yes", "true", "on", "1"}) {
        if (v == yes) return out = true, true;
    }
    for (std::string_view no : {"no", "false", "off", "0"}) {
        if (v == no) return out = false, true;
    }
    return false;
}

bool ParseUnsigned(std::string_view v, unsigned low, unsigned high, unsigned& out) {
    std::uint64_t value = 0;
    // The upper bound is handed to ParseDecimal and only the lower one is tested here, after
    // parsing has succeeded. Because high is an unsigned, the narrowing below cannot lose digits,
    // and out stays untouched on failure.
    if (!ParseDecimal(v, high, value) || value < low) return false;
    out = static_cast<unsigned>(value);
    return true;
}

std::string YesNo(std::string_view v, bool& out) {
    return ParseBool(v, out) ? "" : "not yes or no";
}
std::string Bool(bool v) { return v ? "yes" : "no"; }
std::string WholeIn(std::string_view v, unsigned high, unsigned& out) {
    return ParseUnsigned(v, 0, high, out) ? "" : NotWholeIn(0, high);
}

// The rows of settings kept as they are in a field the file and the options share.
template <bool Settings::*Field>
std::string ReadYesNo(std::string_view v, Settings& s) {
    // The field is a template argument, so each instantiation is a function of its own with the
    // plain signature that a row's read needs, without any captured state.
    return YesNo(v, s.*Field);
}
template <bool Settings::*Field>
std::string WriteYesNo(const Settings& s) {
    return Bool(s.*Field);
}
// High is part of the instantiation as well, so the range a row accepts is fixed where the row
// names it; the lower end is 0, through WholeIn.
template <unsigned Settings::*Field, unsigned High>
std::string ReadWhole(std::string_view v, Settings& s) {
    return WholeIn(v, High, s.*Field);
}
template <unsigned Settings::*Field>
std::string WriteWhole(const Settings& s) {
    return std::to_string(s.*Field);
}
// Field is declared auto because one template serves both bool and unsigned members. The same
// member pointer is applied to both objects, so it must name a member that Options and Settings
// have in common.
template <auto Field>
void Take(Options& o, const Settings& f) {
    o.*Field = f.*Field;
}

// In --help order; the settings file has an order of its own (fileRow).
const Knob kKnobs[] = {
    {.option = {"help", "", "print this help and exit",
                [](Options&, const Given&) { PrintUsage(); }}},
    {.option = {"version", "", "print the version and exit",
                [](Options&, const Given&) {
                    // Exits from within the option's own function, so nothing else on the command
                    // line is acted on after it; std::exit also flushes the line just printed.
                    std::puts("fizzlark " FIZZ_VERSION);
                    std::exit(0);
                }}},
    {.option = {"headless", "", "no window, no audio device; a virtual clock in microseconds",
                [](Options& o, const Given&) { o.headless = true; }},
     .forTests = true},
    {.option = {"seed", "N", "seed of the random generator (0..18446744073709551615)",
                [](Options& o, const Given& g) { o.seed = g.NumberIn(0, kAny); }},
     .forTests = true},
    {.option = {"script", "FILE", "input script of timed key events, snaps and close",
                [](Options& o, const Given& g) { o.script = g.ReadableFile(); }},
     .forTests = true},
    {.option = {"snapshot-dir", "DIR", "where the script's snaps are written (default: .)",
                [](Options& o, const Given& g) { o.snapshotDir = g.Directory(); }},
     .forTests = true},
    {.option = {"max-time", "MS",
                "end the run with exit 124 when the clock reaches MS\n(default with --headless: "
                "600000)",
                [](Options& o, const Given& g) { o.maxTimeMs = g.NumberIn(0, kAny); }},
     .forTests = true},
    {.option = {"free-memory", "BYTES",
                "free memory of the emulated machine at start (default 600000,\nat most 4194304)",
                [](Options& o, const Given& g) {
                    // The range check comes before the cast, so the value is at most 4194304 and
                    // fits any std::size_t of 32 bits or more.
                    o.freeMemory = static_cast<std::size_t>(g.NumberIn(0, kMaxFreeMemory));
                }},
     .forTests = true},
    {.option = {"vram-cost", "US",
                "machine time of one whole-screen write into video memory\n(default 4000)",
                [](Options& o, const Given& g) { o.vramCostUs = g.NumberIn(0, kMaxVramCostUs); }},
     .forTests = true},
    // The file's disc is taken by LoadSettings: relative to the file, and only if it can be read.
    {.option = {"cdrom", "FILE", "disc image (cue sheet) in the first CD-ROM drive, D:",
                [](Options& o, const Given& g) { o.cdrom = g.ReadableFile(); }},
     .setting = "cdrom",
     .comment =
         "Disc image (cue sheet) for the music, relative to this file's folder; empty: none.",
     .fileRow = 6,
     .read =
         [](std::string_view v, Settings& s) {
             // Takes any text, including an empty one, and reports no error: whether the disc can
             // be read is not decided at this point.
             s.cdrom = std::string(v);
             return std::string();
         },
     .write = [](const Settings& s) { return s.cdrom; }},
    {.option = {"cdrom-door", "open", "the drive's tray is open at start-up",
                [](Options& o, const Given& g) {
                    // Check does not return when given a text, so the door is marked open for the
                    // exact word "open" alone.
                    if (g.value != "open") g.Check("the only value is 'open'");
                    o.cdromDoorOpen = true;
                }}},
    {.option = {"cd-log", "FILE", "log every INT 2Fh call to FILE",
                [](Options& o, const Given& g) { o.cdLog = g.value; }},
     .forTests = true},
    {.option = {"audio-out", "FILE", "with --headless: write the CD audio output as a WAV file",
                [](Options& o, const Given& g) { o.audioOut = g.value; }},
     .forTests = true},
    {.option = {"fullscreen", "", "start the window in desktop fullscreen",
                [](Options& o, const Given&) { o.fullscreen = true; }},
     .setting = "fullscreen",
     .comment = "Start in fullscreen: yes or no (F11 switches, and is kept here).",
     .fileRow = 1,
     .read = ReadYesNo<&Settings::fullscreen>,
     .write = WriteYesNo<&Settings::fullscreen>,
     .take = Take<&Settings::fullscreen>},
    {.option = {"scale", "N",
                "window of N x 320 x 240 (N x 320 x 200 with --no-aspect),\nN from 0 to 16; 0: the "
                "largest that fits the desktop",
                [](Options& o, const Given& g) {
                    o.scale = static_cast<unsigned>(g.NumberIn(0, kMaxScale));
                }},
     .setting = "scale",
     .comment = "Window of N x 320 x 240 (N x 320 x 200 without aspect); 0: the largest that fits.",
     .fileRow = 2,
     .read = ReadWhole<&Settings::scale, kMaxScale>,
     .write = WriteWhole<&Settings::scale>,
     .take = Take<&Settings::scale>},
    // The window the player left; a --scale of the command line makes it anew.
    {.setting = "window_size",
     .comment =
         "Window size WIDTHxHEIGHT in pixels, kept from the last run; empty: from the scale.",
     .fileRow = 3,
     .read = [](std::string_view v, Settings& s) -> std::string {
         // Zero in both fields stands for "no size kept". The write function below turns it back
         // into an empty value, so an unset size survives a round trip through the file.
         if (v.empty()) {
             s.windowWidth = s.windowHeight = 0;
             return "";
         }
         // Splits at the first 'x': for "960x720" it is found at 3, giving "960" and "720".
         const auto x = v.find('x');
         unsigned w = 0, h = 0;
         // A missing 'x' has to be tested first, since npos + 1 wraps to 0 and the second substr
         // would then take the whole text as the height. The lower bound of 1 keeps out 0, which
         // is reserved for an unset size.
         if (x == std::string_view::npos || !ParseUnsigned(v.substr(0, x), 1, kMaxWindowSide, w) ||
             !ParseUnsigned(v.substr(x + 1), 1, kMaxWindowSide, h)) {
             return "not WIDTHxHEIGHT, such as 960x720";
         }
         // Both sides are stored only after both have parsed, so a value such as "960x" leaves the
         // earlier size whole. At most 16384, they fit an int.
         s.windowWidth = static_cast<int>(w);
         s.windowHeight = static_cast<int>(h);
         return "";
     },
     .write =
         [](const Settings& s) {
             // Testing the width alone is enough for sizes that come from read, which sets both
             // sides to zero or neither.
             return s.windowWidth == 0
                        ? std::string()
                        : std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight);
         },
     .take =
         [](Options& o, const Settings& f) {
             // The two sides go together, zeros included. This row has no option of its own, so
             // its givenAs makes a --scale on the command line count as having decided the size.
             o.windowWidth = f.windowWidth;
             o.windowHeight = f.windowHeight;
         },
     .givenAs = "scale"},
    {.option = {"no-aspect", "", "square pixels at whole-number scales only",
                [](Options& o, const Given&) { o.aspect = false; }},
     .other = {"aspect", "", "the 4:3 picture of a CRT (the default; wins over the settings file)",
               [](Options& o, const Given&) { o.aspect = true; }},
     .setting = "aspect",
     .comment = "The 4:3 picture of a CRT (yes) or square pixels at whole-number scales (no).",
     .fileRow = 4,
     .read = ReadYesNo<&Settings::aspect>,
     .write = WriteYesNo<&Settings::aspect>,
     .take = Take<&Settings::aspect>},
    {.option = {"no-vsync", "", "present frames without waiting for the display's refresh",
                [](Options& o, const Given&) { o.vsync = false; }},
     .other = {"vsync", "",
               "frames wait for the display's refresh (the default; wins over the\nsettings file)",
               [](Options& o, const Given&) { o.vsync = true; }},
     .setting = "vsync",
     .comment = "Frames wait for the display's refresh, where the driver can (yes), or not (no).",
     .fileRow = 5,
     .read = ReadYesNo<&Settings::vsync>,
     .write = WriteYesNo<&Settings::vsync>,
     .take = Take<&Settings::vsync>},
    {.option = {"game-dir", "DIR",
                "where the scores and screenshots are kept, made when missing\n(default: "
                "~/.local/share/fizzlark; with --headless: .)",
                [](Options& o, const Given& g) { o.gameDir = g.value; }}},
    {.option = {"config", "FILE",
                "settings file to read, made with the defaults when missing\n(default: "
                "~/.config/fizzlark/fizzlark.cfg; none with --headless)",
                [](Options& o, const Given& g) { o.config = g.value; }}},
    {.option = {"volume", "N", "music volume 0..100 (default 100; F9 and F10 in the window)",
                [](Options& o, const Given& g) {
                    o.volume = static_cast<unsigned>(g.NumberIn(0, kMaxVolume));
                }},
     .setting = "volume",
     .comment = "Music volume, 0..100 (F9 and F10 in the window, kept here).",
     .fileRow = 7,
     .read = ReadWhole<&Settings::volume, kMaxVolume>,
     .write = WriteWhole<&Settings::volume>,
     .take = Take<&Settings::volume>},
    {.option = {"record", "FILE", "write a replay of the whole run to FILE",
                [](Options& o, const Given& g) { o.record = g.value; }}},
    {.option = {"replay", "FILE|URL",
                "play a replay back and check it (exit 0 when it matched, 65 when\nnot); an "
                "http(s) address, at most 1 MiB, is watched in the window;\nits seed, word and "
                "free memory are used; live keys steer the\nwatching (H shows them), Esc or "
                "closing the window stops it",
                [](Options& o, const Given& g) {
                    // Text that looks like an address is stored without being opened; anything
                    // else must name a regular file that can be read now, or the run is refused
                    // here.
                    o.replay = LooksLikeAddress(g.value) ? g.value : g.ReadableFile();
                }}},
    {.option = {"replay-from", "WHERE",
                "watching starts at game:N or at a time on the run's clock\n(S, M:SS, H:MM:SS; "
                "default: a kept or board run's game, else\nthe start)",
                [](Options& o, const Given& g) { o.replayFrom = g.value; }}},
    {.option = {"replay-speed", "X", "the watching speed: 1/4, 1/2, 1, 2, 4, 8 or max (default 1)",
                [](Options& o, const Given& g) { o.replaySpeed = g.value; }}},
    // The file's board is taken by LoadSettings: never with a seed or a replay of one's own.
    {.option = {"server", "URL",
                "play ranked on the board at URL (http or https): the ticket's seed\nis used, and "
                "at each game's end the replay of the run so far,\nthe name typed and the player "
                "token are sent there",
                [](Options& o, const Given& g) {
                    // Must come before the assignment, as it ends the run on a bad address. An
                    // empty value is refused here too, having no scheme or host, unlike in the
                    // settings file.
                    g.Check(AddressProblem(g.value));
                    o.server = g.value;
                }},
     .setting = "server",
     .comment = "Board server for ranked play (http:// or https://); empty: none, and nothing is "
                "ever sent.\n# With one, each game's end sends the replay of the run so far, the "
                "name typed and the player token.",
     .fileRow = 8,
     .read =
         [](std::string_view v, Settings& s) {
             // Empty is a valid entry meaning no board, so it skips the address check. A bad
             // address returns its complaint before s.server is changed.
             if (!v.empty()) {
                 if (std::string why = AddressProblem(v); !why.empty()) return why;
             }
             s.server = std::string(v);
             return std::string();
         },
     .write = [](const Settings& s) { return s.server; }},
};

}  // namespace

std::uint64_t Given::NumberIn(std::uint64_t low, std::uint64_t high) const {
    std::uint64_t number = 0;
    // The largest 64-bit number, 18446744073709551615, has 20 digits, so anything longer is turned
    // away before parsing, even if it is only padded with zeros. The lower bound is compared last
    // because number means something only once parsing has succeeded. Check does not return here,
    // as its text is never empty.
    if (value.size() > 20 || !ParseDecimal(value, high, number) || number < low)
        Check(NotWholeIn(low, high));
    return number;
}

// Proves that the file can be read by opening it, then closes it again and hands back just the
// name. The result refers to this Given's own value, so a caller that needs it longer must copy
// it, as the rows do by assigning it.
const std::string& Given::ReadableFile() const {
    int fd = -1;
    const int error = OpenRegular(value, O_RDONLY, fd);
    if (error != 0) {
        std::string why = error == EISDIR            ? "is a directory, not a file"
                          : error == kNotRegularFile ? "is a device or FIFO, not a file"
                                                     : "cannot be read: ";
        // The trailing space marks the one message that still needs the system's reason; the other
        // two are complete as they stand.
        if (why.back() == ' ') why += FileErrorText(error);
        Check(why);
    }
    // Reached only after a successful open, because every failure above builds a non-empty text
    // and ends in Check.
    close(fd);
    return value;
}

const std::string& Given::Directory() const {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory is accepted. errno is read at once,
    // before another call can change it, and st is looked at only if the call worked.
    if (stat(value.c_str(), &st) != 0) Check(FileErrorText(errno));
    if (!S_ISDIR(st.st_mode)) Check("not a directory");
    return value;
}

// Returns quietly for an empty text, so callers can pass the result of a check without testing it.
// Otherwise the refusal names the option, the value and the reason: 5000000 for free-memory ends
// in "=5000000: not a whole number in 0..4194304".
void Given::Check(const std::string& why) const {
    if (!why.empty()) Refuse(option + "=" + value + ": " + why);
}

// Rows may lack an option or a setting, as window_size and seed do, so whoever walks the table has
// to expect empty names.
std::span<const Knob> Knobs() { return kKnobs; }

// Both spellings of a pair lead to the same row: "aspect" and "no-aspect" differ only in what is
// stored through spelling, whose function sets the opposite value. Pass null if that does not
// matter. When nothing matches, the result is null and spelling is left unwritten.
const Knob* KnobOfOption(std::string_view name, const KnobOption** spelling) {
    for (const Knob& k : kKnobs) {
        for (const KnobOption* o : {&k.option, &k.other}) {
            // Rows without a second spelling, or without an option at all, hold empty names;
            // without this test an empty name would match the first of them.
            if (!o->name.empty() && o->name == name) {
                if (spelling != nullptr) *spelling = o;
                return &k;
            }
        }
    }
    return nullptr;
}

// Null means that no row has this name. Rows that exist only as options have an empty setting and
// are skipped, so an empty name finds nothing.
const Knob* KnobOfSetting(std::string_view name) {
    for (const Knob& k : kKnobs) {
        if (!k.setting.empty() && k.setting == name) return &k;
    }
    return nullptr;
}

bool CommandLineGave(const Knob& knob, const Options& o) {
    // A givenAs replaces the row's own spellings instead of adding to them, so the answer is final
    // here: for window_size it depends on "scale" alone.
    if (!knob.givenAs.empty()) return o.given.count(std::string(knob.givenAs)) != 0;
    for (const KnobOption* spelling : {&knob.option, &knob.other}) {
        // Either spelling counts, so --no-vsync and --vsync both mark the vsync setting as decided
        // by the command line, whichever value they chose.
        if (!spelling->name.empty() && o.given.count(std::string(spelling->name)) != 0) return true;
    }
    return false;
}

}  // namespace platform
