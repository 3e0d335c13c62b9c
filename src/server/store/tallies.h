// SPDX-License-Identifier: MIT
// server/store/tallies.h: the counts of decisions, kept in the database as runs are decided.
#pragma once
#include <cstdint>
#include <string>

#include "server/store/store.h"

namespace server {

// The tally a decision counts in: "accepted", or "rejected:" and its reason's first word.
std::string TallyOf(const Decision& d);
// Adds a tally's row to the statistics.
void AddTally(Stats& s, const std::string& what, std::int64_t n);

}  // namespace server
