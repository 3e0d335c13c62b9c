// SPDX-License-Identifier: MIT
// server/core/log.h: one line per event on stderr, whole lines even from many threads.
#pragma once
#include <string>

namespace server {

void Log(const std::string& line);

}  // namespace server
