/*
 * Checks that a view id becomes an actor number by integer division, and that looking up a player
 * by actor number finds one only while the client is in a room.
 */
#include <gtest/gtest.h>

#include <limits>

#include "NetworkFixture.h"
#include "network/NetworkUtils.h"

namespace {

using GameKit::NetworkUtils;

TEST(NetworkUtils, ViewIdsMapToTheActorWhoseRangeHoldsThem) {
    struct Case {
        std::int32_t viewId;
        std::int32_t perActor;
        std::int32_t actor;
    };
    // Division truncates, so 2999 / 1000 gives 2. A zero divisor gives 0, and the lowest int32
    // over -1, whose quotient does not fit, gives the highest.
    const Case cases[] = {
        {2000, 1000, 2},
        {2999, 1000, 2},
        {3000, 1000, 3},
        {999, 1000, 0},
        {1001, 1000, 1},
        {25, 10, 2},
        {29, 10, 2},
        {7, 0, 0},
        {7, -1, -7},
        {std::numeric_limits<std::int32_t>::min(), -1, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkUtils::ViewIdToActorNumber(c.viewId, c.perActor), c.actor)
            << c.viewId << " / " << c.perActor;
    }
}

class NetworkUtilsWorldTest : public Testing::NetworkWorldTest {};

TEST_F(NetworkUtilsWorldTest, FindsPlayersOfTheCurrentRoomOnly) {
    EXPECT_EQ(NetworkUtils::FindRoomPlayer(1), nullptr);
    EXPECT_EQ(NetworkUtils::ViewIdToActorNumber(1500), 1);
    ASSERT_TRUE(client().ConnectOffline());
    // Being connected is not enough: actor 1 is found only once a room exists.
    EXPECT_EQ(NetworkUtils::FindRoomPlayer(1), nullptr);
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(NetworkUtils::FindRoomPlayer(1), client().localPlayer());
    EXPECT_EQ(NetworkUtils::FindRoomPlayer(2), nullptr);
}

}  // namespace
