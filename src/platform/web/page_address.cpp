// SPDX-License-Identifier: MIT
// platform/web/page_address.cpp: query parts, percent-decoded, to options and words.
#include "platform/web/page_address.h"

#include <array>

namespace platform::web {
namespace {

// What a player may set from the address; the rest (scripts, files, headless) is not theirs.
constexpr std::array<std::string_view, 4> kValueOptions = {"seed", "scale", "vram-cost",
                                                           "free-memory"};
constexpr std::array<std::string_view, 1> kFlagOptions = {"no-aspect"};
// Watching a replay: where it starts and its speed, as the options that say so.
constexpr std::array<std::array<std::string_view, 2>, 2> kWatchOptions = {
    {{"from", "replay-from"}, {"speed", "replay-speed"}}};
// replay=URL: the page's own, a replay it watches.
constexpr std::string_view kPageOwn = "replay";
constexpr const char* kOffered =
    "seed=N, scale=N, vram-cost=US, free-memory=BYTES, no-aspect, from=WHERE, speed=X";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '+') {
            out += ' ';
        } else if (part[i] == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 &&
                   HexValue(part[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2]));
            i += 2;
        } else {
            out += part[i];  // a stray % stays as it is
        }
    }
    return out;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

}  // namespace

bool PageCommandLine(std::string_view query, std::vector<std::string>& args, std::string& error) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    std::vector<std::string> options, words;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view raw = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (raw.empty()) continue;
        const std::size_t equals = raw.find('=');
        if (equals == std::string_view::npos) {
            std::string word = Decode(raw);
            if (Contains(kFlagOptions, word)) {
                options.push_back("--" + word);
            } else if (Contains(kValueOptions, word)) {
                error = "the page address gives " + word + " no value (" + word + "=...)";
                return false;
            } else {
                words.push_back(std::move(word));
            }
            continue;
        }
        const std::string name = Decode(raw.substr(0, equals));
        const std::string value = Decode(raw.substr(equals + 1));
        if (name == kPageOwn) continue;  // the page fetched it and hands the program its file
        bool watching = false;
        for (const auto& [page, option] : kWatchOptions) {
            if (name != page) continue;
            options.push_back("--" + std::string(option) + "=" + value);
            watching = true;
        }
        if (watching) continue;
        if (!Contains(kValueOptions, name)) {
            error = "the page address has no option '" + name + "' (it takes " + kOffered + ")";
            return false;
        }
        options.push_back("--" + name + "=" + value);
    }
    args = std::move(options);
    args.push_back("--");  // a word never reads as an option
    args.insert(args.end(), words.begin(), words.end());
    return true;
}

}  // namespace platform::web
