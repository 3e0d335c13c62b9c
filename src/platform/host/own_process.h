// SPDX-License-Identifier: MIT
// platform/host/own_process.h: this program's own command line, and starting it again with another.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The arguments this process was started with, the program's name first; nullopt when the
// system does not tell them.
std::optional<std::vector<std::string>> OwnArguments();
// Replaces this process with this program run with args (the program's name first), keeping
// its id, its environment and its open terminal. Returns only when that fails.
void ExecSelf(const std::vector<std::string>& args);

}  // namespace platform
