// The room loop's load: measured over short windows, and projected for the sessions admitted
// since, so that a crowd arriving at once is judged before its load shows.

#include <gtest/gtest.h>

#include "server/LoopLoad.h"

namespace {

using Server::LoopLoad;

constexpr std::int64_t kMs = 1'000'000;

// Closes one window of `busyShare` work with `sessions` held (a fresh load starts at `now`).
void Window(LoopLoad& load, std::int64_t& now, double busyShare, int sessions) {
    const std::int64_t span = LoopLoad::kWindowNs;
    load.Account(now, 0, sessions);
    now += span;
    ASSERT_TRUE(load.Account(now, static_cast<std::int64_t>(busyShare * span), sessions));
}

TEST(LoopLoadTest, AWindowClosesOnlyAfterItsSpanAndGivesItsWorkShare) {
    LoopLoad load;
    std::int64_t now = 1000 * kMs;
    EXPECT_FALSE(load.Account(now, 0, 40));
    // Work in small passes, 60 % of the wall time, until the window's end.
    bool closed = false;
    for (int pass = 0; pass < 250 && !closed; ++pass) {
        now += kMs;
        closed = load.Account(now, 600'000, 40);
        if (!closed) {
            EXPECT_DOUBLE_EQ(load.busy(), 0.0) << "before the first window closes";
        }
    }
    ASSERT_TRUE(closed);
    EXPECT_NEAR(load.busy(), 0.6, 0.01);
    // The next window starts empty: an idle one reads idle.
    now += LoopLoad::kWindowNs;
    ASSERT_TRUE(load.Account(now, 0, 40));
    EXPECT_DOUBLE_EQ(load.busy(), 0.0);
}

TEST(LoopLoadTest, TheProjectionScalesTheLastWindowBySessionsAddedSince) {
    struct Case {
        double busy;
        int measured;
        int now;
        double projected;
    };
    for (const Case& c : {
             Case{0.5, 100, 100, 0.5},   // nobody new
             Case{0.5, 100, 170, 0.85},  // 70 % more sessions, 70 % more work
             Case{0.5, 100, 60, 0.5},    // sessions gone: their work shows next window
             Case{0.4, 1000, 2000, 0.8},
             Case{0.2, 8, 400, 0.2},  // a handful of sessions: the share is the loop's own
             Case{0.0, 200, 400, 0.0},
         }) {
        LoopLoad load;
        std::int64_t now = 0;
        Window(load, now, c.busy, c.measured);
        EXPECT_NEAR(load.Projected(c.now), c.projected, 1e-9)
            << c.busy << " with " << c.measured << " sessions, now " << c.now;
    }
}

TEST(LoopLoadTest, AShareIsNeverOverTheWholeWindow) {
    LoopLoad load;
    std::int64_t now = 0;
    EXPECT_FALSE(load.Account(now, 0, 50));
    now += LoopLoad::kWindowNs;
    // A clock that stepped back or work counted twice cannot read as more than all of it.
    ASSERT_TRUE(load.Account(now, 2 * LoopLoad::kWindowNs, 50));
    EXPECT_LE(load.busy(), 1.0);
}

}  // namespace
