// SPDX-License-Identifier: MIT
// platform/config/knobs.h: every knob once: its command-line options, its settings-file line, its values, where it lands.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include "platform/config/options.h"
#include "platform/config/settings.h"

namespace platform {

// One option as the command line gave it: "--seed" and "7". Its checks end a bad command line
// with one line on stderr and exit 64, naming the option and its value.
struct Given {
    std::string option;
    std::string value;

    std::uint64_t NumberIn(std::uint64_t low, std::uint64_t high) const;
    // Opened without blocking: a FIFO or a device given here would hang or flood the program.
    const std::string& ReadableFile() const;
    const std::string& Directory() const;
    // Refuses "--option=value: why" when why is not empty.
    void Check(const std::string& why) const;
};

// One spelling of a knob on the command line. With a value name it takes "--name=VALUE",
// without one it is a flag.
struct KnobOption {
    std::string_view name{};   // after the "--"; empty: the knob has no such option
    std::string_view value{};  // what --help calls the value ("N", "FILE")
    std::string_view help{};   // --help's text; lines after the first are set under it
    void (*apply)(Options& o, const Given& g) = nullptr;
};

// One knob. A knob the player may keep has a line in the settings file; what the command line
// gives wins over it (Options holds the settings it shares as its Settings part).
struct Knob {
    KnobOption option{};
    KnobOption other{};     // a second spelling, as --aspect beside --no-aspect
    bool forTests = false;  // under "Testing" in --help, after the player's options

    std::string_view setting{};  // its name in the settings file; empty: none
    std::string_view comment{};  // the file's comment above the line
    int fileRow = 0;             // its place in the file, which keeps an order of its own
    // The file's value into s: "" when it was taken, else what is wrong with it.
    std::string (*read)(std::string_view value, Settings& s) = nullptr;
    std::string (*write)(const Settings& s) = nullptr;
    // The file's value into the options when the command line gave none of the knob's options
    // (nor the option named here instead); null: taken by LoadSettings's own rules.
    void (*take)(Options& o, const Settings& file) = nullptr;
    std::string_view givenAs{};  // the option that keeps this knob's file value out, if not its own
};

std::span<const Knob> Knobs();

// The knob an option or a setting belongs to; null for none.
const Knob* KnobOfOption(std::string_view name, const KnobOption** spelling = nullptr);
const Knob* KnobOfSetting(std::string_view name);

// --help, from the table: the player's options first, then the rest. Exits 0.
[[noreturn]] void PrintUsage();

// Whether the command line gave an option that keeps the file's value of the knob out.
bool CommandLineGave(const Knob& knob, const Options& o);

}  // namespace platform
