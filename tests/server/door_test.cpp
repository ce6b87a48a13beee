// What one address may hold at the server's door: sessions, rooms and failed joins by name.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "net/Protocol.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;
namespace P = Net::Protocol;

class DoorTest : public ServerTest {
protected:
    // Returns once the peer is either ready or disconnected, so that a test can examine a refusal
    // as well as a success.
    Peer& ConnectAny(const std::string& nickname) {
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        p.client.SetNickname(nickname);
        EXPECT_TRUE(p.client.Connect(loop->Settings()));
        EXPECT_TRUE(Pump([&] {
            return p.client.isConnectedAndReady() || !p.rec.disconnects.empty();
        })) << nickname;
        return p;
    }
    std::int16_t LastFailure(Peer& p, std::size_t count) {
        EXPECT_TRUE(Pump([&] { return p.rec.failureCodes.size() >= count; }));
        // A failed expectation does not stop the helper, so an empty list has to be handled before
        // back is called.
        return p.rec.failureCodes.empty() ? 0 : p.rec.failureCodes.back();
    }
};

TEST_F(DoorTest, OneAddressHoldsABoundedNumberOfSessions) {
    Server::ServerConfig config;
    config.limits.maxSessionsPerAddress = 3;
    Restart(config);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ConnectAny("c" + std::to_string(i)).client.isConnectedAndReady());
    }
    Peer& extra = ConnectAny("extra");
    ASSERT_TRUE(Pump([&] { return !extra.rec.disconnects.empty(); }));
    EXPECT_EQ(extra.rec.disconnects.back(), Net::DisconnectCause::TooManySessions);
    EXPECT_TRUE(
        log().ContainsSubstring(Engine::LogType::Warning, "127.0.0.1 holds 3 sessions already"));
    // A place freed is a place again.
    peers.front()->client.Disconnect();
    // The server learns of the disconnect with a delay. Connecting before the count drops could
    // meet the limit of 3 again.
    ASSERT_TRUE(Pump([&] { return loop->server().sessionCount() <= 2; }));
    EXPECT_TRUE(ConnectAny("again").client.isConnectedAndReady());
}

TEST_F(DoorTest, SessionsThatDoNothingAreTimedOut) {
    Server::ServerConfig config;
    // Two separate clocks: 10 s without activity, and 20 s without being in a room even for a
    // client that keeps talking.
    config.limits.idleTimeoutMs = 10'000;
    config.limits.outsideRoomTimeoutMs = 20'000;
    Restart(config, true);
    Peer& outside = Connect("outside");
    Create("silent", "idle");
    Peer& busy = Join("busy", "idle");
    // Only `busy` and `outside` are serviced; pinging keeps nobody outside a room for long.
    const std::vector<Net::Client*> talking = {&outside.client, &busy.client};
    // Four rounds of 6 s make 24 s, past the 20 s allowed outside a room, while no single step
    // reaches the 10 s idle limit. The event raised in each round keeps busy active.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(busy.client.RaiseEvent(1, Net::EventOptions{}));
        // Settling before the clock moves delivers the event at the old time; settling after it
        // lets the server act on the new time.
        loop->Settle(talking, 0.05);
        loop->Advance(6'000);
        loop->Settle(talking, 0.05);
    }
    ASSERT_TRUE(Pump([&] { return !outside.rec.disconnects.empty(); }));
    EXPECT_EQ(outside.rec.disconnects.back(), Net::DisconnectCause::IdleTimeout);
    // Busy has lived through the same 24 s, so being in a room and active is what kept it.
    EXPECT_TRUE(busy.client.inRoom());
    EXPECT_TRUE(busy.rec.disconnects.empty());
}

TEST_F(DoorTest, RoomCreationIsBoundedPerClientAndPerAddress) {
    Server::ServerConfig config;
    config.limits.roomCreationsPerSecond = 1;
    config.limits.roomCreationBurst = 3;
    config.limits.maxRoomsPerAddress = 4;
    config.limits.maxEmptyRoomTtlMs = 30'000;
    // Far above the 32 s this test advances in all, so the maker is not timed out for idleness in
    // between.
    config.limits.idleTimeoutMs = 10 * 60 * 1000;
    Restart(config, true);
    Peer& p = Connect("maker");
    Net::RoomCreationOptions lasting;
    lasting.emptyRoomTtl = 10 * 60 * 1000;  // more than a client may ask for
    // Tries to create a room and returns 0 or the failure code. Earlier failures and joins are
    // counted first, so that an old result cannot end the wait. After a success it leaves again,
    // so the room stays behind empty and still counts against the address.
    auto create = [&](const std::string& name) {
        const std::size_t failures = p.rec.failureCodes.size();
        const int joins = p.rec.Count("OnJoinedRoom");
        EXPECT_TRUE(p.client.CreateRoom(name, lasting, std::nullopt));
        EXPECT_TRUE(Pump([&] {
            return p.rec.failureCodes.size() > failures || p.rec.Count("OnJoinedRoom") > joins;
        }));
        if (p.client.inRoom()) {
            EXPECT_TRUE(p.client.LeaveRoom());
            EXPECT_TRUE(Pump([&] { return !p.client.inRoom() && p.client.isConnectedAndReady(); }));
            // Typed explicitly because both returns of the lambda must deduce the same type.
            return std::int16_t{0};
        }
        return p.rec.failureCodes.back();
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(create("r" + std::to_string(i)), 0) << i;
    }
    // The three creations above used up the burst, and the clock has not moved since.
    EXPECT_EQ(create("r3"), Net::FailureCode::TooManyAttempts);
    loop->Advance(1'000);
    EXPECT_EQ(create("r3"), 0);
    // One second earns one more attempt, so the next refusal comes from the limit on rooms and not
    // from the rate.
    loop->Advance(1'000);
    EXPECT_EQ(create("r4"), Net::FailureCode::TooManyRooms);  // four alive from this address
    EXPECT_EQ(loop->server().roomCount(), 4);
    // Empty rooms live no longer than the server allows, whatever the creator asked.
    loop->Advance(30'000);
    Settle();
    // The creator asked for 600 s, but the 30 s limit of the server wins, and with the rooms gone
    // the address may create again.
    EXPECT_EQ(loop->server().roomCount(), 0);
    EXPECT_EQ(create("r5"), 0);
}

TEST_F(DoorTest, AFullTableReclaimsEmptyRoomsOfCreatorsWhoAreGone) {
    Server::ServerConfig config;
    config.limits.maxRooms = 3;
    Restart(config);
    Net::RoomCreationOptions lasting;
    // Long enough that the rooms do not expire during the test; they can only go by being
    // reclaimed.
    lasting.emptyRoomTtl = 60'000;
    Peer& stays = Create("stays", "kept", lasting);
    ASSERT_TRUE(stays.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] { return stays.client.isConnectedAndReady() && !stays.client.inRoom(); }));
    Peer& gone = Create("gone", "left", lasting);
    ASSERT_TRUE(gone.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] { return !gone.client.inRoom() && gone.client.isConnectedAndReady(); }));
    gone.client.Disconnect();
    Create("busy", "busy");
    // Two sessions remain, stays and busy. The server must have noticed that gone left, since that
    // decides which empty room is given up first.
    ASSERT_TRUE(Pump([&] { return loop->server().sessionCount() == 2; }));
    ASSERT_EQ(loop->server().roomCount(), 3);

    // Both "kept" and "left" are empty, but the creator of "left" has disconnected, so that one
    // makes way.
    Peer& newcomer = Create("newcomer", "new");
    EXPECT_TRUE(newcomer.client.inRoom());
    auto names = loop->server().roomNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"busy", "kept", "new"}));
    // The next one takes the remaining empty room; rooms with players are never taken.
    Peer& next = Create("next", "next");
    EXPECT_TRUE(next.client.inRoom());
    names = loop->server().roomNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"busy", "new", "next"}));
    Peer& refused = Connect("refused");
    // All three rooms now have a player, so nothing can be reclaimed.
    ASSERT_TRUE(refused.client.CreateRoom("more", {}, std::nullopt));
    EXPECT_EQ(LastFailure(refused, 1), Net::FailureCode::TooManyRooms);
}

TEST_F(DoorTest, FailedJoinsByNameAreRateLimited) {
    Server::ServerConfig config;
    // Half an attempt a second with a burst of 3: three misses are free, and the next attempt
    // takes 2 s to earn.
    config.limits.failedJoinsPerSecond = 0.5;
    config.limits.failedJoinBurst = 3;
    Restart(config, true);
    Create("host", "secret-room");
    Peer& guesser = Connect("guesser");
    std::size_t asked = 0;
    // Returns 0 after a join, otherwise the next failure not yet looked at; asked counts those
    // already consumed. If the wait timed out, at throws instead of reading past the end.
    auto join = [&](const std::string& name) {
        EXPECT_TRUE(guesser.client.JoinRoom(name));
        EXPECT_TRUE(Pump(
            [&] { return guesser.client.inRoom() || guesser.rec.failureCodes.size() > asked; }));
        if (guesser.client.inRoom()) {
            return std::int16_t{0};
        }
        return guesser.rec.failureCodes.at(asked++);
    };
    // Honest typos are answered as such ...
    for (const char* typo : {"secret-rom", "secret_room", "Secret-room"}) {
        // The last of the three differs only in case, so names are matched exactly. Together they
        // use up the burst.
        EXPECT_EQ(join(typo), Net::FailureCode::RoomNotFound) << typo;
    }
    // ... then even the right name waits, so that guessing cannot tell hits from misses.
    EXPECT_EQ(join("secret-room"), Net::FailureCode::TooManyAttempts);
    // The refusal arrives through the same callback as any other failed join.
    EXPECT_NE(guesser.rec.lines.back().find("OnJoinRoomFailed"), std::string::npos);
    // 2 s at 0.5 a second earns exactly one attempt, and the right name now succeeds.
    loop->Advance(2'000);
    EXPECT_EQ(join("secret-room"), 0);
    EXPECT_TRUE(guesser.client.inRoom());
}

}  // namespace
