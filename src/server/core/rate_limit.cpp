// SPDX-License-Identifier: MIT
// server/core/rate_limit.cpp: a token bucket per client address.
#include "server/core/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace server {

bool RateLimit::Take(const std::string& address, std::chrono::steady_clock::time_point now,
                     int& retry) {
    if (perMinute_ <= 0) return true;
    std::lock_guard lock(mutex_);
    const double perSecond = perMinute_ / 60.0;
    // Full buckets say nothing: dropping them keeps the table as small as the busy addresses.
    if (now - lastSweep_ > std::chrono::minutes(1)) {
        std::erase_if(buckets_, [&](const auto& item) {
            return std::chrono::duration<double>(now - item.second.last).count() * perSecond +
                       item.second.tokens >=
                   perMinute_;
        });
        lastSweep_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{perMinute_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(
            perMinute_, b.tokens + std::chrono::duration<double>(now - b.last).count() * perSecond);
        b.last = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    retry = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond)));
    return false;
}

}  // namespace server
