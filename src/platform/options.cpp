// platform/options.cpp: the command line: options out, words left for the game.
#include "platform/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

namespace platform {
namespace {

// Turns argv into an Options record in one pass. An argument is either a word, kept in order for
// the game, or an option, which is looked up in a table for whether it takes a value and then
// stored by its own branch. Numbers are range-checked and input paths tried on the spot, and the
// first fault ends the process, so a caller gets a result only when nothing was refused. Rules
// that tie two options together wait until the loop is over, because options may come in any
// order.
constexpr std::uint64_t kDefaultHeadlessMaxTimeMs = 600000;
constexpr std::uint64_t kMaxVramCostUs = 1000000000;  // 1000 s: beyond it the clock could overflow
constexpr unsigned kMaxScale = 16;

// The defaults quoted here are set elsewhere, in kDefaultHeadlessMaxTimeMs and in the initialisers
// of Options, so a change there needs the same change in this text.
constexpr const char* kUsage =
    "Usage: fizzlark [OPTION...] [WORD...]\n"
    "The first WORD is the game's own command line (AARGH! switches on the wobble mode).\n"
    "\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n"
    "  --headless           no window, no audio device; a virtual clock in microseconds\n"
    "  --seed=N             seed of the random generator (0..18446744073709551615)\n"
    "  --script=FILE        input script of timed key events, snaps and close\n"
    "  --snapshot-dir=DIR   where the script's snaps are written (default: .)\n"
    "  --max-time=MS        end the run with exit 124 when the clock reaches MS\n"
    "                       (default with --headless: 600000)\n"
    "  --free-memory=BYTES  free memory of the emulated machine at start (default 600000)\n"
    "  --vram-cost=US       machine time of one whole-screen write into video memory\n"
    "                       (default 4000)\n"
    "  --cdrom=FILE         disc image (cue sheet) in the first CD-ROM drive, D:\n"
    "  --cdrom-door=open    the drive's tray is open at start-up\n"
    "  --cd-log=FILE        log every INT 2Fh call to FILE\n"
    "  --audio-out=FILE     with --headless: write the CD audio output as a WAV file\n"
    "  --fullscreen         start the window in desktop fullscreen\n"
    "  --scale=N            window of N x 320 x 240 (N x 320 x 200 with --no-aspect)\n"
    "  --no-aspect          square pixels at whole-number scales only\n"
    "  --game-dir=DIR       where the scores and screenshots are kept, made when missing\n"
    "                       (default: ~/.local/share/fizzlark; with --headless: .)\n"
    "  --                   end of options: everything after it is a WORD\n";

[[noreturn]] void Refuse(const std::string& line) {
    std::fprintf(stderr, "fizzlark: %s\n", line.c_str());
    std::exit(64);
}

// Accepts digits only, no sign or spaces; the largest 64-bit number has 20 of them. The limit must
// be at least 9, or limit - digit could wrap around. On failure value may hold a partial number.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests value * 10 + digit against the limit without computing it, so nothing overflows.
        // With limit 16, the 7 of "17" gives (16 - 7) / 10 = 0 and 1 is above it; the 6 of "16"
        // gives 1, which passes.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Flag refuses a value, the other two demand one. Number and Text pass the same general checks;
// digits are tested only when a branch calls numberIn.
enum class Kind { Flag, Number, Text };

struct OptionInfo {
    const char* name;
    Kind kind;
    const char* valueName;  // for the messages
};

// A name here also needs a branch in ParseOptions, or it would be accepted and do nothing, and an
// entry in kUsage.
constexpr OptionInfo kOptions[] = {
    {"help", Kind::Flag, ""},           {"version", Kind::Flag, ""},
    {"headless", Kind::Flag, ""},       {"seed", Kind::Number, "N"},
    {"script", Kind::Text, "FILE"},     {"snapshot-dir", Kind::Text, "DIR"},
    {"max-time", Kind::Number, "MS"},   {"free-memory", Kind::Number, "BYTES"},
    {"vram-cost", Kind::Number, "US"},  {"cdrom", Kind::Text, "FILE"},
    {"cdrom-door", Kind::Text, "open"}, {"cd-log", Kind::Text, "FILE"},
    {"audio-out", Kind::Text, "FILE"},  {"fullscreen", Kind::Flag, ""},
    {"scale", Kind::Number, "N"},       {"no-aspect", Kind::Flag, ""},
    {"game-dir", Kind::Text, "DIR"},
};

std::string Reason(int code) { return std::strerror(code); }

void RequireReadableFile(const std::string& option, const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(option + "=" + path + ": cannot be read: " + Reason(errno));
    struct stat st {};
    // Opening a directory read-only succeeds on POSIX systems, so the open alone would let one
    // through.
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    if (directory) Refuse(option + "=" + path + ": is a directory, not a file");
}

// stat follows symbolic links, so a link to a directory passes. Whether files can be created there
// is not tested.
void RequireDirectory(const std::string& option, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) Refuse(option + "=" + path + ": " + Reason(errno));
    if (!S_ISDIR(st.st_mode)) Refuse(option + "=" + path + ": not a directory");
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A single dash does not make an option: "-x" goes to the game as a word, and options may
        // still follow it.
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            options.words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        // equals counts from the start of arg, dashes included: in "--seed=5" it is 6, so the name
        // is 4 characters long. Only the first '=' splits, so a value may contain more.
        const std::string name(arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2));
        const bool hasValue = equals != std::string_view::npos;
        const std::string value = hasValue ? std::string(arg.substr(equals + 1)) : std::string();
        const std::string option = "--" + name;

        const OptionInfo* info = nullptr;
        for (const OptionInfo& s : kOptions) {
            if (name == s.name) info = &s;
        }
        if (info == nullptr) Refuse("unknown option " + std::string(arg) + " (see --help)");
        if (!seen.insert(name).second) Refuse(option + " given more than once");
        if (info->kind == Kind::Flag && hasValue) Refuse(option + " takes no value");
        // "--seed=" is refused just like "--seed", so an empty string in Options can mean that the
        // option was not given.
        if (info->kind != Kind::Flag && (!hasValue || value.empty())) {
            Refuse(option + " needs a value: " + option + "=" + info->valueName);
        }

        std::uint64_t number = 0;
        auto numberIn = [&](std::uint64_t low, std::uint64_t high) {
            if (!ParseDecimal(value, high, number) || number < low) {
                Refuse(option + "=" + value + ": not a whole number in " + std::to_string(low) +
                       ".." + std::to_string(high));
            }
            return number;
        };
        constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();

        if (name == "help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (name == "version") {
            std::puts("fizzlark 1.31");
            std::exit(0);
        } else if (name == "headless") {
            options.headless = true;
        } else if (name == "seed") {
            options.seed = numberIn(0, kAny);
        } else if (name == "script") {
            RequireReadableFile(option, value);
            options.script = value;
        } else if (name == "snapshot-dir") {
            RequireDirectory(option, value);
            options.snapshotDir = value;
        } else if (name == "max-time") {
            options.maxTimeMs = numberIn(0, kAny);
        } else if (name == "free-memory") {
            options.freeMemory = static_cast<std::size_t>(numberIn(0, std::numeric_limits<std::size_t>::max()));
        } else if (name == "vram-cost") {
            options.vramCostUs = numberIn(0, kMaxVramCostUs);
        } else if (name == "cdrom") {
            RequireReadableFile(option, value);
            options.cdrom = value;
        } else if (name == "cdrom-door") {
            if (value != "open") Refuse(option + "=" + value + ": the only value is 'open'");
            options.cdromDoorOpen = true;
        } else if (name == "cd-log") {
            options.cdLog = value;
        } else if (name == "audio-out") {
            options.audioOut = value;
        } else if (name == "fullscreen") {
            options.fullscreen = true;
        } else if (name == "scale") {
            // The lower bound is 1 because 0 in Options means that the scale is picked to fit the
            // desktop.
            options.scale = static_cast<unsigned>(numberIn(1, kMaxScale));
        } else if (name == "no-aspect") {
            options.noAspect = true;
        } else if (name == "game-dir") {
            options.gameDir = value;
        }
    }
    // Checked after the loop, since --headless may stand behind --audio-out.
    if (!options.audioOut.empty() && !options.headless) Refuse("--audio-out needs --headless");
    // This asks whether a limit was given, not whether it is zero: an explicit --max-time=0 is
    // kept.
    if (options.headless && !options.maxTimeMs) options.maxTimeMs = kDefaultHeadlessMaxTimeMs;
    return options;
}

}  // namespace platform
