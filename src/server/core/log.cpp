// SPDX-License-Identifier: MIT
// server/core/log.cpp: one line per event on stderr, whole lines even from many threads.
#include "server/core/log.h"

#include "platform/base/report.h"

namespace server {

void Log(const std::string& line) { platform::Report(line); }

}  // namespace server
