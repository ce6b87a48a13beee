/*
 * Checks how long the server keeps an empty room or an inactive player. Most steps move the
 * server's clock to just short of a limit, check that nothing has gone, then move it past the
 * limit. Messages between clients and server still need Pump, so the tests wait for those before
 * they touch the clock.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

// Time-to-live rules, on a server whose clock the test moves.
class TtlTest : public ServerTest {
protected:
    TtlTest() { Restart({}, true); }
    void Tick(std::int64_t ms) {
        // Moving the clock does nothing by itself; the pump that follows gives the server a pass
        // in which to act on the new time.
        loop->Advance(ms);
        loop->PumpOnce(clients());
    }
};

TEST_F(TtlTest, AnEmptyRoomLivesForItsTimeToLiveThenGoes) {
    Net::RoomCreationOptions options;
    options.emptyRoomTtl = 10'000;
    Peer& host = Create("host", "lingering", options);
    // A room with default options for comparison.
    Create("other", "gone");
    ASSERT_TRUE(host.client.LeaveRoom());
    ASSERT_TRUE(peers[1]->client.LeaveRoom());
    ASSERT_TRUE(
        Pump([&] { return host.rec.Saw("OnLeftRoom") && peers[1]->rec.Saw("OnLeftRoom"); }));
    // Without a time-to-live the room goes with its last player.
    EXPECT_EQ(loop->server().roomNames(), std::vector<std::string>{"lingering"});

    Tick(9'000);
    EXPECT_EQ(loop->server().roomCount(), 1);
    // Still there to be joined again.
    ASSERT_TRUE(host.client.JoinRoom("lingering"));
    // Joining again must cancel the countdown: the 9'000 ms already spent and the 9'999 ms below
    // would together be well past the limit of 10'000.
    ASSERT_TRUE(Pump([&] { return host.client.inRoom(); }));
    EXPECT_TRUE(host.client.isMasterClient());
    ASSERT_TRUE(host.client.LeaveRoom());
    // The first leave is already on record, so only a count of 2 proves the second.
    ASSERT_TRUE(Pump([&] { return host.rec.Count("OnLeftRoom") == 2; }));
    Tick(9'999);
    EXPECT_EQ(loop->server().roomCount(), 1);
    // Timers run every 50 ms of server time.
    Tick(50);
    // 9'999 + 50 = 10'049 ms since the last leave, past the limit and with a timer run due.
    EXPECT_EQ(loop->server().roomCount(), 0);
}

TEST_F(TtlTest, AnInactivePlayerKeepsItsPlaceUntilItsTimeRunsOut) {
    Net::RoomCreationOptions options;
    options.playerTtl = 5'000;
    // Two places, so the third player is refused only if the inactive guest still holds one.
    options.maxPlayers = 2;
    Peer& host = Create("host", "ttl", options);
    Peer& guest = Join("guest", "ttl");
    ASSERT_TRUE(guest.client.SetLocalPlayerProperties({{"PlNb", std::uint8_t{1}}}));
    ASSERT_TRUE(Pump([&] {
        return host.client.currentRoom()->GetPlayer(2)->customProperties().Contains("PlNb");
    }));
    // Kept for the return: it is what ties the new connection to the place left behind.
    const std::string userId = guest.client.userId();
    ASSERT_FALSE(userId.empty());

    ASSERT_TRUE(guest.client.LeaveRoom(true));
    ASSERT_TRUE(Pump([&] { return host.rec.Saw("OnPlayerLeft #2 inactive"); }));
    ASSERT_NE(host.client.currentRoom()->GetPlayer(2), nullptr);
    EXPECT_TRUE(host.client.currentRoom()->GetPlayer(2)->isInactive());

    // The inactive player still takes a place.
    Peer& third = Connect("third");
    // True means only that the request went out; the refusal arrives later as a failure code.
    ASSERT_TRUE(third.client.JoinRoom("ttl"));
    ASSERT_TRUE(Pump([&] { return !third.rec.failureCodes.empty(); }));
    EXPECT_EQ(third.rec.failureCodes.front(), Net::FailureCode::RoomFull);

    // Coming back on a new connection with the same user id restores actor and properties.
    guest.client.Disconnect();
    ASSERT_TRUE(Pump([&] { return !guest.client.isConnected(); }));
    guest.client.SetAuthValues({userId});
    ASSERT_TRUE(guest.client.Connect(loop->Settings()));
    ASSERT_TRUE(Pump([&] { return guest.client.isConnectedAndReady(); }));
    ASSERT_TRUE(guest.client.JoinRoom("ttl"));
    ASSERT_TRUE(Pump([&] { return guest.client.inRoom(); }));
    // A newcomer would have been given another number.
    EXPECT_EQ(guest.client.localPlayer()->actorNumber(), 2);
    EXPECT_TRUE(guest.client.localPlayer()->customProperties().Contains("PlNb"));
    ASSERT_TRUE(Pump([&] { return !host.client.currentRoom()->GetPlayer(2)->isInactive(); }));

    // A disconnect makes it inactive again; past its time it is gone for good.
    guest.client.Disconnect();
    // The first of the two came from LeaveRoom(true) above.
    ASSERT_TRUE(Pump([&] { return host.rec.Count("OnPlayerLeft #2 inactive") == 2; }));
    Tick(4'999);
    // Gives a removal that came too early time to reach the host before the check.
    Settle();
    EXPECT_NE(host.client.currentRoom()->GetPlayer(2), nullptr);
    // Brings the absence to 5'049 ms, past the 5'000 allowed.
    Tick(50);
    ASSERT_TRUE(Pump([&] { return host.rec.Saw("OnPlayerLeft #2"); }));
    EXPECT_EQ(host.client.currentRoom()->GetPlayer(2), nullptr);
    EXPECT_EQ(host.client.currentRoom()->playerCount(), 1);
}

TEST_F(TtlTest, RoomsNeverOutliveTheirPlayers) {
    for (int i = 0; i < 5; ++i) {
        Create("p" + std::to_string(i));
    }
    EXPECT_EQ(loop->server().roomCount(), 5);
    for (auto& p : peers) {
        // The clients drop their connections without leaving first. The clock is not moved, so the
        // rooms must go without waiting for a time-to-live.
        p->client.Disconnect();
    }
    ASSERT_TRUE(Pump([&] { return loop->server().roomCount() == 0; }));
    ASSERT_TRUE(Pump([&] { return loop->server().sessionCount() == 0; }));
}

}  // namespace
