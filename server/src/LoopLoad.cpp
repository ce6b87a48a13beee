/*
 * Measures what share of each time window a loop spent working, and scales that share to a larger
 * session count.
 */
#include "server/LoopLoad.h"

#include <algorithm>

namespace Server {

bool LoopLoad::Account(std::int64_t nowNs, std::int64_t workNs, int sessions) {
    if (sinceNs_ < 0) {
        // Starts the window where the first piece of work began, so that work falls inside the
        // span it is measured against.
        sinceNs_ = nowNs - std::max<std::int64_t>(workNs, 0);
    }
    workNs_ += std::max<std::int64_t>(workNs, 0);
    const std::int64_t span = nowNs - sinceNs_;
    if (span < kWindowNs) {
        return false;
    }
    busy_ = std::clamp(static_cast<double>(workNs_) / static_cast<double>(span), 0.0, 1.0);
    measuredSessions_ = sessions;
    workNs_ = 0;
    sinceNs_ = nowNs;
    return true;
}

double LoopLoad::Projected(int sessions) const {
    if (measuredSessions_ < kMinSessionsToProject || sessions <= measuredSessions_) {
        return busy_;
    }
    // Assumes load grows in step with sessions: 0.3 busy at 100 projects to 0.6 at 200. The result
    // is not capped and may pass 1.
    return busy_ * static_cast<double>(sessions) / static_cast<double>(measuredSessions_);
}

}  // namespace Server
