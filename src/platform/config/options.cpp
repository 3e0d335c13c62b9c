// SPDX-License-Identifier: MIT
// platform/config/options.cpp: the command line: options out, words left for the game.
#include "platform/config/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/base/report.h"
#include "platform/config/http_address.h"
#include "platform/config/knobs.h"

namespace platform {
namespace {

// Turns argv into an Options in one pass from left to right, then checks the combinations that
// only the whole command line can show. Each option name is looked up in the knob table, whose row
// says whether it takes a value and whose apply stores it; PrintUsage builds its option list from
// the same table, so a new row is parsed and listed without a change here. The names met on the
// way are collected in a set, which catches repeats and then becomes options.given. A failed check
// ends the program, so later steps can rely on the earlier ones.
constexpr std::uint64_t kDefaultHeadlessMaxTimeMs = 600000;

// Never returns, which is why ParseOptions can use row straight after refusing an unknown name,
// with no else.
[[noreturn]] void Refuse(const std::string& line) { RefuseToStart(line); }

// Written by hand, unlike the option rows: a changed key, path or exit code has to be changed here
// as well.
constexpr const char* kKeysFilesAndExits =
    "\n"
    "Keys: Up starts a game, Left and Right turn, Esc ends it, Alt+X leaves at once; 0..9 choose\n"
    "the speed; at the prompt Y or Enter plays again, N or Esc leaves, P restarts the music.\n"
    "In the window: F8 the board's last word again, F9/F10 music volume, F11 fullscreen, F12\n"
    "screenshot; losing the keyboard pauses (a ranked run only at a prompt). Watching a replay:\n"
    "Space pause, +/- speed, S skip waits, N/P game, . frame, arrows seek, H keys, Esc stop.\n"
    "Gamepad: d-pad or left stick steer, A is Enter, B is Esc, Start is Up, Back+Start leaves\n"
    "(pad_* settings).\n"
    "\n"
    "Files: the score file fizzlark.001 and screenshots in the game directory\n"
    "(~/.local/share/fizzlark); settings in ~/.config/fizzlark/fizzlark.cfg.\n"
    "Exit codes: 0 done, 1 too little memory, errno/100/101/102 a file error (103: one whose\n"
    "errno is another exit code here), 12 out of memory, 64 a bad option or input, 65 a replay\n"
    "that did not match, 69 no window, 124 --max-time reached, 130 a second Ctrl+C.\n"
    "See fizzlark(6) for everything, fizzlark.cfg(5) for the settings file.\n";

}  // namespace

void PrintUsage() {
    constexpr std::size_t kHelpColumn = 23;
    std::string usage =
        "Usage: fizzlark [OPTION...] [WORD...]\n"
        "The first WORD is the game's own command line (AARGH! switches on the wobble mode).\n"
        "An option's value follows its = or comes as the next argument: --seed=7, --seed 7.\n"
        "\n";
    auto row = [&](std::string_view option, std::string_view value, std::string_view help) {
        std::string shown = "  ";
        shown += option;
        if (!value.empty()) {
            shown += '=';
            shown += value;
        }
        // Pads to the help column but leaves at least one space after a long option: 12 characters
        // grow to 23, 30 grow to 31.
        shown.resize(std::max(shown.size() + 1, kHelpColumn), ' ');
        // The first line of help stands beside the option, later ones under it behind a blank
        // prefix. On the last line end is npos, and substr cuts the oversized count down to what
        // is left.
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
    const KnobOption* help = nullptr;
    // Fetches the address of the table's own "help" spelling. The section loop skips that entry by
    // comparing addresses, so it must walk the table by reference; the table must have a "help"
    // option, as the pointer is followed below.
    KnobOfOption("help", &help);
    // Each knob's options, of the one section; --help itself goes first, with -h.
    auto section = [&](bool forTests) {
        for (const Knob& k : Knobs()) {
            if (k.forTests != forTests) continue;
            for (const KnobOption* o : {&k.option, &k.other}) {
                if (!o->name.empty() && o != help)
                    row("--" + std::string(o->name), o->value, o->help);
            }
        }
    };
    usage += "Playing:\n";
    row("-h, --help", "", help->help);
    section(false);
    usage += "\nTesting (the headless machine and its harness):\n";
    section(true);
    row("--", "", "end of options: everything after it is a WORD");
    usage += kKeysFilesAndExits;
    std::fputs(usage.c_str(), stdout);
    std::exit(0);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Acts at once, so mistakes further along the command line go unreported.
        if (!optionsEnded && arg == "-h") PrintUsage();
        // No word of the game begins with "-": such a word is a mistyped option, not a word.
        if (!optionsEnded && arg.starts_with('-') && !arg.starts_with("--")) {
            Refuse("unknown option " + std::string(arg) +
                   " (see --help; a WORD that begins with - goes after --)");
        }
        // What gets here without "--" in front is a word of the game. A word does not end the
        // options: in "AARGH! --seed=7" the seed is still read as an option.
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            options.words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        // Only the first = splits. For "--seed=7" it is at index 6, so 4 characters from index 2
        // give "seed"; "--record=a=b" gives the value "a=b".
        const std::string name(
            arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2));
        bool hasValue = equals != std::string_view::npos;
        std::string value = hasValue ? std::string(arg.substr(equals + 1)) : std::string();
        const std::string option = "--" + name;

        const KnobOption* row = nullptr;
        if (KnobOfOption(name, &row) == nullptr)
            Refuse("unknown option " + std::string(arg) + " (see --help)");
        // Refused even when both values agree. The two spellings of one knob are different names
        // and pass here; they are compared after the loop.
        if (!seen.insert(name).second) Refuse(option + " given more than once");
        const bool flag = row->value.empty();
        if (flag && hasValue) Refuse(option + " takes no value");
        // As getopt_long: a required value may be the next argument, whatever it holds.
        if (!flag && !hasValue && i + 1 < argc) {
            // Advancing i keeps the value from being read again as an option or word. "--seed
            // --headless" therefore hands "--headless" to seed as its value.
            value = argv[++i];
            hasValue = true;
        }
        // Covers an option that is the last argument, "--seed=" with nothing behind it, and an
        // empty next argument.
        if (!flag && (!hasValue || value.empty())) {
            const std::string shown(row->value);
            Refuse(option + " needs a value: " + option + "=" + shown + " or " + option + " " +
                   shown);
        }
        row->apply(options, Given{option, value});
    }
    // Names are kept without their "--", and have to be in place before the vram-cost check below
    // reads them.
    options.given = seen;
    // A knob's two spellings say opposite things.
    for (const Knob& k : Knobs()) {
        if (!k.other.name.empty() && seen.count(std::string(k.other.name)) &&
            seen.count(std::string(k.option.name))) {
            Refuse("--" + std::string(k.other.name) + " and --" + std::string(k.option.name) +
                   " cannot be used together");
        }
    }
    // The combinations are checked after the loop so that order does not matter: --audio-out may
    // come before --headless.
    if (!options.audioOut.empty() && !options.headless) Refuse("--audio-out needs --headless");
    if (!options.record.empty() && !options.replay.empty())
        Refuse("--record and --replay cannot be used together");
    if (!options.server.empty()) {
        // Tests whether a seed was given, not its value, so --seed=0 is refused too.
        if (options.seed)
            Refuse("--seed cannot be used with --server: a ranked run takes the board's seed");
        if (!options.replay.empty())
            Refuse("--replay cannot be used with --server: watching is not a ranked run");
        if (options.headless)
            Refuse("--server is for the window: a ranked run is played in real time");
        // Asks given because vramCostUs has a default of 4000 and cannot tell whether the option
        // was used.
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
    // maxTimeMs is still empty here for a run in the window or a headless replay without a limit
    // of its own.
    return options;
}

}  // namespace platform
