// SPDX-License-Identifier: MIT
// platform/config/options.cpp: the command line: options out, words left for the game.
#include "platform/config/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/base/text.h"
#include "platform/config/http_address.h"

namespace platform {
namespace {

constexpr std::uint64_t kDefaultHeadlessMaxTimeMs = 600000;
constexpr std::uint64_t kMaxVramCostUs = 1000000000;  // 1000 s: beyond it the clock could overflow
constexpr std::uint64_t kMaxFreeMemory = 4u << 20;    // 4 MiB: more than any DOS machine had free

[[noreturn]] void Refuse(const std::string& line) { RefuseToStart(line); }

std::string Reason(int code) { return FileErrorText(code); }

// One option as the command line gave it: "--seed" and "7".
struct Given {
    std::string option;
    std::string value;

    std::uint64_t NumberIn(std::uint64_t low, std::uint64_t high) const {
        std::uint64_t number = 0;
        if (value.size() > 20 || !ParseDecimal(value, high, number) || number < low) {
            Refuse(option + "=" + value + ": not a whole number in " + std::to_string(low) + ".." +
                   std::to_string(high));
        }
        return number;
    }
    // Without blocking: a FIFO or a device given here would hang or flood the program.
    const std::string& ReadableFile() const {
        int fd = -1;
        const int error = OpenRegular(value, O_RDONLY, fd);
        if (error != 0) {
            std::string why = error == EISDIR            ? "is a directory, not a file"
                              : error == kNotRegularFile ? "is a device or FIFO, not a file"
                                                         : "cannot be read: ";
            if (why.back() == ' ') why += FileErrorText(error);
            Refuse(option + "=" + value + ": " + why);
        }
        close(fd);
        return value;
    }
    const std::string& Directory() const {
        struct stat st {};
        if (stat(value.c_str(), &st) != 0) Refuse(option + "=" + value + ": " + Reason(errno));
        if (!S_ISDIR(st.st_mode)) Refuse(option + "=" + value + ": not a directory");
        return value;
    }
};

constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void PrintUsage();

// Every option, in --help order. A row with a value name takes "--name=VALUE"; one without is
// a flag. Help lines after the first are set under the first.
struct OptionRow {
    std::string_view name;
    std::string_view value;
    std::string_view help;
    void (*apply)(Options&, const Given&);
};

constexpr OptionRow kOptions[] = {
    {"help", "", "print this help and exit", [](Options&, const Given&) { PrintUsage(); }},
    {"version", "", "print the version and exit",
     [](Options&, const Given&) {
         std::puts("fizzlark " FIZZ_VERSION);
         std::exit(0);
     }},
    {"headless", "", "no window, no audio device; a virtual clock in microseconds",
     [](Options& o, const Given&) { o.headless = true; }},
    {"seed", "N", "seed of the random generator (0..18446744073709551615)",
     [](Options& o, const Given& g) { o.seed = g.NumberIn(0, kAny); }},
    {"script", "FILE", "input script of timed key events, snaps and close",
     [](Options& o, const Given& g) { o.script = g.ReadableFile(); }},
    {"snapshot-dir", "DIR", "where the script's snaps are written (default: .)",
     [](Options& o, const Given& g) { o.snapshotDir = g.Directory(); }},
    {"max-time", "MS",
     "end the run with exit 124 when the clock reaches MS\n(default with --headless: 600000)",
     [](Options& o, const Given& g) { o.maxTimeMs = g.NumberIn(0, kAny); }},
    {"free-memory", "BYTES",
     "free memory of the emulated machine at start (default 600000,\nat most 4194304)",
     [](Options& o, const Given& g) {
         o.freeMemory = static_cast<std::size_t>(g.NumberIn(0, kMaxFreeMemory));
     }},
    {"vram-cost", "US", "machine time of one whole-screen write into video memory\n(default 4000)",
     [](Options& o, const Given& g) { o.vramCostUs = g.NumberIn(0, kMaxVramCostUs); }},
    {"cdrom", "FILE", "disc image (cue sheet) in the first CD-ROM drive, D:",
     [](Options& o, const Given& g) { o.cdrom = g.ReadableFile(); }},
    {"cdrom-door", "open", "the drive's tray is open at start-up",
     [](Options& o, const Given& g) {
         if (g.value != "open") Refuse(g.option + "=" + g.value + ": the only value is 'open'");
         o.cdromDoorOpen = true;
     }},
    {"cd-log", "FILE", "log every INT 2Fh call to FILE",
     [](Options& o, const Given& g) { o.cdLog = g.value; }},
    {"audio-out", "FILE", "with --headless: write the CD audio output as a WAV file",
     [](Options& o, const Given& g) { o.audioOut = g.value; }},
    {"fullscreen", "", "start the window in desktop fullscreen",
     [](Options& o, const Given&) { o.fullscreen = true; }},
    {"scale", "N",
     "window of N x 320 x 240 (N x 320 x 200 with --no-aspect),\nN from 0 to 16; 0: the largest "
     "that fits the desktop",
     [](Options& o, const Given& g) { o.scale = static_cast<unsigned>(g.NumberIn(0, kMaxScale)); }},
    {"no-aspect", "", "square pixels at whole-number scales only",
     [](Options& o, const Given&) { o.noAspect = true; }},
    {"aspect", "", "the 4:3 picture of a CRT (the default; wins over the settings file)",
     [](Options& o, const Given&) { o.noAspect = false; }},
    {"no-vsync", "", "present frames without waiting for the display's refresh",
     [](Options& o, const Given&) { o.noVsync = true; }},
    {"vsync", "",
     "frames wait for the display's refresh (the default; wins over the\nsettings file)",
     [](Options& o, const Given&) { o.noVsync = false; }},
    {"game-dir", "DIR",
     "where the scores and screenshots are kept, made when missing\n(default: "
     "~/.local/share/fizzlark; with --headless: .)",
     [](Options& o, const Given& g) { o.gameDir = g.value; }},
    {"config", "FILE",
     "settings file to read, made with the defaults when missing\n(default: "
     "~/.config/fizzlark/fizzlark.cfg; none with --headless)",
     [](Options& o, const Given& g) { o.config = g.value; }},
    {"volume", "N", "music volume 0..100 (default 100; F9 and F10 in the window)",
     [](Options& o, const Given& g) {
         o.volume = static_cast<unsigned>(g.NumberIn(0, kMaxVolume));
     }},
    {"record", "FILE", "write a replay of the whole run to FILE",
     [](Options& o, const Given& g) { o.record = g.value; }},
    {"replay", "FILE|URL",
     "play a replay back and check it (exit 0 when it matched, 65 when\nnot); an http(s) address, "
     "at most 1 MiB, is watched in the window;\nits seed, word and free memory are used, live keys "
     "are\nnot: Esc+F10 or closing the window stops watching",
     [](Options& o, const Given& g) {
         o.replay = LooksLikeAddress(g.value) ? g.value : g.ReadableFile();
     }},
    {"server", "URL",
     "play ranked on the board at URL (http or https): the ticket's seed\nis used, and at each "
     "game's end the replay of the run so far,\nthe name typed and the player token are sent there",
     [](Options& o, const Given& g) {
         if (!IsHttpAddress(g.value))
             Refuse(g.option + "=" + g.value + ": not an http:// or https:// address");
         o.server = g.value;
     }},
};

// Shown first in --help; the rest are for tests and tools.
constexpr std::string_view kPlayerOptions[] = {
    "version", "fullscreen", "scale",    "no-aspect", "aspect", "no-vsync", "vsync", "volume",
    "cdrom",   "cdrom-door", "game-dir", "config",    "record", "replay",   "server"};

constexpr const char* kKeysFilesAndExits =
    "\n"
    "Keys: Up starts a game, Left and Right turn, Esc ends it, Alt+X leaves at once; 0..9 choose\n"
    "the speed; at the prompt Y or Enter plays again, N or Esc leaves, P restarts the music.\n"
    "In the window: F9/F10 music volume, F11 fullscreen, F12 screenshot. Gamepad: d-pad or left\n"
    "stick steer, A is Enter, B is Esc, Start is Up, Back+Start leaves (pad_* settings).\n"
    "\n"
    "Files: the score file fizzlark.001 and screenshots in the game directory\n"
    "(~/.local/share/fizzlark); settings in ~/.config/fizzlark/fizzlark.cfg.\n"
    "Exit codes: 0 done, 1 too little memory, errno/100/101/102 a file error (103: one whose\n"
    "errno is another exit code here), 12 out of memory, 64 a bad option or input, 65 a replay\n"
    "that did not match, 69 no window, 124 --max-time reached, 130 a second Ctrl+C.\n"
    "See fizzlark(6) for everything, fizzlark.cfg(5) for the settings file.\n";

[[noreturn]] void PrintUsage() {
    constexpr std::size_t kHelpColumn = 23;
    std::string usage =
        "Usage: fizzlark [OPTION...] [WORD...]\n"
        "The first WORD is the game's own command line (AARGH! switches on the wobble mode).\n"
        "\n";
    auto row = [&](std::string_view option, std::string_view value, std::string_view help) {
        std::string shown = "  ";
        shown += option;
        if (!value.empty()) {
            shown += '=';
            shown += value;
        }
        shown.resize(std::max(shown.size() + 1, kHelpColumn), ' ');
        for (std::size_t at = 0;;) {
            const std::size_t end = help.find('\n', at);
            usage += shown;
            usage += help.substr(at, end - at);
            usage += '\n';
            if (end == std::string_view::npos) break;
            at = end + 1;
            shown.assign(kHelpColumn, ' ');
        }
    };
    auto forPlayers = [](std::string_view name) {
        for (std::string_view p : kPlayerOptions) {
            if (p == name) return true;
        }
        return false;
    };
    usage += "Playing:\n";
    row("-h, --help", "", "print this help and exit");
    for (const OptionRow& r : kOptions) {
        if (forPlayers(r.name)) row("--" + std::string(r.name), r.value, r.help);
    }
    usage += "\nTesting (the headless machine and its harness):\n";
    for (const OptionRow& r : kOptions) {
        if (!forPlayers(r.name) && r.name != "help")
            row("--" + std::string(r.name), r.value, r.help);
    }
    row("--", "", "end of options: everything after it is a WORD");
    usage += kKeysFilesAndExits;
    std::fputs(usage.c_str(), stdout);
    std::exit(0);
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "-h") PrintUsage();
        // No word of the game begins with "-": such a word is a mistyped option, not a word.
        if (!optionsEnded && arg.starts_with('-') && !arg.starts_with("--")) {
            Refuse("unknown option " + std::string(arg) +
                   " (see --help; a WORD that begins with - goes after --)");
        }
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            options.words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name(
            arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2));
        const bool hasValue = equals != std::string_view::npos;
        const std::string value = hasValue ? std::string(arg.substr(equals + 1)) : std::string();
        const std::string option = "--" + name;

        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions) {
            if (name == r.name) row = &r;
        }
        if (row == nullptr) Refuse("unknown option " + std::string(arg) + " (see --help)");
        if (!seen.insert(name).second) Refuse(option + " given more than once");
        const bool flag = row->value.empty();
        if (flag && hasValue) Refuse(option + " takes no value");
        if (!flag && (!hasValue || value.empty())) {
            Refuse(option + " needs a value: " + option + "=" + std::string(row->value));
        }
        row->apply(options, Given{option, value});
    }
    options.given = seen;
    for (const char* setting : {"aspect", "vsync"}) {
        if (seen.count(setting) && seen.count(std::string("no-") + setting)) {
            Refuse(std::string("--") + setting + " and --no-" + setting +
                   " cannot be used together");
        }
    }
    if (!options.audioOut.empty() && !options.headless) Refuse("--audio-out needs --headless");
    if (!options.record.empty() && !options.replay.empty())
        Refuse("--record and --replay cannot be used together");
    if (!options.server.empty()) {
        if (options.seed)
            Refuse("--seed cannot be used with --server: a ranked run takes the board's seed");
        if (!options.replay.empty())
            Refuse("--replay cannot be used with --server: watching is not a ranked run");
        if (options.headless)
            Refuse("--server is for the window: a ranked run is played in real time");
        if (options.given.count("vram-cost") != 0)
            Refuse(
                "--vram-cost cannot be used with --server: a ranked run plays at the game's own "
                "pace");
    }
    if (LooksLikeAddress(options.replay)) {
        if (!IsHttpAddress(options.replay))
            Refuse("--replay=" + options.replay +
                   ": only http:// and https:// addresses can be fetched");
        if (options.headless)
            Refuse("--replay=" + options.replay +
                   ": an address is watched in the window; fetch the file to replay it headless");
    }
    // A replay ends where its recording ended; it needs no time limit of its own.
    if (options.headless && !options.maxTimeMs && options.replay.empty())
        options.maxTimeMs = kDefaultHeadlessMaxTimeMs;
    return options;
}

}  // namespace platform
