#pragma once

#include <cstdint>

namespace Server {

// How much of its time the room loop works, over short windows, and what it is expected to work
// once the sessions admitted since the last window play too: a crowd that arrives within one
// window is judged before it adds its load, not a window after.
class LoopLoad {
public:
    static constexpr std::int64_t kWindowNs = 250'000'000;
    // Below this many sessions the loop's share is mostly its own upkeep, not theirs.
    static constexpr int kMinSessionsToProject = 16;

    // Adds `workNs` of work ending at `nowNs`, with `sessions` held then. True when a window
    // closed and busy() changed.
    bool Account(std::int64_t nowNs, std::int64_t workNs, int sessions);

    // The share of the last closed window's wall time spent working, 0..1.
    double busy() const { return busy_; }

    // The expected share with `sessions` sessions: the last window's, scaled up by the sessions
    // added since (never down).
    double Projected(int sessions) const;

private:
    std::int64_t sinceNs_ = -1;
    std::int64_t workNs_ = 0;
    double busy_ = 0;
    int measuredSessions_ = 0;
};

}  // namespace Server
