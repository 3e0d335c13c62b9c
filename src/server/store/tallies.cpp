// SPDX-License-Identifier: MIT
// server/store/tallies.cpp: the counts of decisions, kept in the database as runs are decided.
#include "server/store/tallies.h"

namespace server {

std::string TallyOf(const Decision& d) {
    return d.accepted ? "accepted" : "rejected:" + d.reason.substr(0, d.reason.find(':'));
}

void AddTally(Stats& s, const std::string& what, std::int64_t n) {
    if (what == "accepted") s.accepted += n;
    else if (what.starts_with("rejected:")) s.rejectedBy[what.substr(9)] += n;
}

}  // namespace server
