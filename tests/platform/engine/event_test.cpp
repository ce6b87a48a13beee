// Scoped connections against events that may go first: a connection never reaches into an event
// that was destroyed, and disconnecting is safe however often and whenever it happens.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/Event.h"

namespace {

using Engine::Event;
using Engine::ScopedConnection;

struct Owner {
    Event<int> changed;
};

TEST(ScopedConnectionTest, OutlivingItsEventItReadsDisconnectedAndDoesNothing) {
    auto owner = std::make_unique<Owner>();
    std::vector<int> seen;
    ScopedConnection<int> first(owner->changed, [&](int v) { seen.push_back(v); });
    std::optional<ScopedConnection<int>> second;
    second.emplace(owner->changed, [&](int v) { seen.push_back(-v); });
    owner->changed.Invoke(1);
    EXPECT_EQ(seen, (std::vector<int>{1, -1}));
    EXPECT_TRUE(first.IsConnected());

    owner.reset();
    EXPECT_FALSE(first.IsConnected());
    first.Disconnect();  // touches no freed memory (ASan)
    first.Disconnect();
    EXPECT_FALSE(first.IsConnected());
    // Moved after the event went, it is still nothing.
    ScopedConnection<int> moved(std::move(*second));
    EXPECT_FALSE(moved.IsConnected());
    second.reset();
}  // `moved` goes after the event too

TEST(ScopedConnectionTest, DisconnectingTwiceOrAfterAMoveRemovesOnlyItsOwnHandler) {
    Event<int> event;
    std::vector<int> seen;
    ScopedConnection<int> stays(event, [&](int v) { seen.push_back(v); });
    ScopedConnection<int> goes(event, [&](int v) { seen.push_back(10 * v); });
    goes.Disconnect();
    goes.Disconnect();
    EXPECT_FALSE(goes.IsConnected());
    event.Invoke(1);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(event.Count(), 1u);

    ScopedConnection<int> target;
    target = ScopedConnection<int>(event, [&](int v) { seen.push_back(100 * v); });
    ScopedConnection<int> taken(std::move(target));
    EXPECT_FALSE(target.IsConnected());
    target.Disconnect();  // the moved-from one owns nothing
    EXPECT_TRUE(taken.IsConnected());
    seen.clear();
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{2, 200}));
    // Assigning over a live connection lets go of its old handler.
    taken = ScopedConnection<int>(event, [&](int v) { seen.push_back(1000 * v); });
    seen.clear();
    event.Invoke(3);
    EXPECT_EQ(seen, (std::vector<int>{3, 3000}));
}

// While the event runs, a handler disconnects itself or a later one (skipped at once), or
// destroys the event's owner (the walk stops; connections left over read disconnected).
TEST(ScopedConnectionTest, HandlersMayDisconnectOrDestroyTheEventWhileItRuns) {
    struct Case {
        const char* name;
        int disconnectFromFirst;  // index of the connection the first handler drops, or -1
        bool destroyOwner;
        std::vector<int> firstRun;
        std::vector<int> secondRun;
    };
    for (const Case& c :
         {Case{"itself", 0, false, {0, 1, 2}, {1, 2}},
          Case{"a later one", 2, false, {0, 1}, {0, 1}}, Case{"the owner", -1, true, {0}, {}}}) {
        auto owner = std::make_unique<Owner>();
        std::vector<int> seen;
        std::vector<ScopedConnection<int>> connections(3);
        connections[0] = ScopedConnection<int>(owner->changed, [&](int) {
            seen.push_back(0);
            if (c.disconnectFromFirst >= 0) {
                connections[static_cast<std::size_t>(c.disconnectFromFirst)].Disconnect();
            }
            if (c.destroyOwner) {
                owner.reset();
            }
        });
        for (int i = 1; i < 3; ++i) {
            connections[static_cast<std::size_t>(i)] =
                ScopedConnection<int>(owner->changed, [&seen, i](int) { seen.push_back(i); });
        }
        owner->changed.Invoke(0);
        EXPECT_EQ(seen, c.firstRun) << c.name;
        seen.clear();
        if (owner) {
            owner->changed.Invoke(0);
        }
        EXPECT_EQ(seen, c.secondRun) << c.name;
        for (int i = 0; i < 3; ++i) {
            const bool expected = owner != nullptr && i != c.disconnectFromFirst;
            EXPECT_EQ(connections[static_cast<std::size_t>(i)].IsConnected(), expected)
                << c.name << " " << i;
        }
    }  // connections go after the owner in the last case
}

}  // namespace
