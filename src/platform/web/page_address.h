// SPDX-License-Identifier: MIT
// platform/web/page_address.h: the page address's query as the program's command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

// "aargh!&seed=7&scale=2" gives --seed=7 --scale=2 -- aargh!: name=value parts and the flag
// no-aspect are the options a player uses, every other bare part is a word for the game.
// replay=URL is the page's own (it fetches the replay), not the program's.
// An option the page does not offer: false, and error holds a one-line reason.
bool PageCommandLine(std::string_view query, std::vector<std::string>& args, std::string& error);

}  // namespace platform::web
