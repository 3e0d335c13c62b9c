// SPDX-License-Identifier: MIT
// server/core/metrics.cpp: counters for /metrics, in Prometheus' text format.
#include "server/core/metrics.h"

#include <sstream>

namespace server {

// Counts HTTP requests and finished re-plays in memory, and writes them out with the figures from
// the database as one page of Prometheus text. Both counting methods and the page writer take the
// same mutex, so they may be called from different threads. A re-play's time goes into a histogram
// whose buckets are already cumulative when stored.
void Metrics::CountRequest(const std::string& route, int status) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
}

void Metrics::CountVerification(double seconds) {
    std::lock_guard lock(mutex_);
    ++verifications_;
    verifySeconds_ += seconds;
    // A time counts in each bucket whose bound it does not pass, as Prometheus expects: 0.3 s
    // raises 0.5, 1, 2.5, 5 and 10, but not 0.05, 0.1 or 0.25.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++buckets_[i];
}

std::string Metrics::Text(const Stats& stats) const {
    // Held for the whole page, so the buckets, sum and count describe the same re-plays.
    std::lock_guard lock(mutex_);
    std::ostringstream o;
    o << "# HELP fizzlark_requests_total HTTP requests answered, by route and status.\n"
         "# TYPE fizzlark_requests_total counter\n";
    for (const auto& [key, n] : requests_)
        o << "fizzlark_requests_total{route=\"" << key.first << "\",code=\"" << key.second << "\"} "
          << n << "\n";
    o << "# HELP fizzlark_queue_length Runs waiting to be played again.\n# TYPE "
         "fizzlark_queue_length gauge\n"
      << "fizzlark_queue_length " << stats.queued << "\n";
    o << "# HELP fizzlark_verification_seconds CPU time of each re-play by this process's "
         "workers.\n"
         "# TYPE fizzlark_verification_seconds histogram\n";
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        o << "fizzlark_verification_seconds_bucket{le=\"" << kBuckets[i] << "\"} " << buckets_[i]
          << "\n";
    // A time over 10 s is in no stored bucket, only here; this bucket has to equal the count
    // below.
    o << "fizzlark_verification_seconds_bucket{le=\"+Inf\"} " << verifications_ << "\n"
      << "fizzlark_verification_seconds_sum " << verifySeconds_ << "\n"
      << "fizzlark_verification_seconds_count " << verifications_ << "\n";
    o << "# HELP fizzlark_runs_accepted_total Runs accepted onto a board.\n# TYPE "
         "fizzlark_runs_accepted_total counter\n"
      << "fizzlark_runs_accepted_total " << stats.accepted << "\n";
    o << "# HELP fizzlark_runs_rejected_total Runs rejected, by reason.\n# TYPE "
         "fizzlark_runs_rejected_total counter\n";
    for (const auto& [why, n] : stats.rejectedBy)
        o << "fizzlark_runs_rejected_total{reason=\"" << why << "\"} " << n << "\n";
    return o.str();
}

}  // namespace server
