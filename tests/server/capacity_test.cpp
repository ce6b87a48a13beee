// A server at its capacity turns newcomers away with a cause and keeps everyone it holds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServerFixture.h"
#include "server/HttpService.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

// Adds to the shared fixture a connect that tolerates refusal, a check that a room still carries
// events, and the metrics as a parsed document.
class CapacityTest : public ServerTest {
protected:
    // Stops waiting at either outcome, ready or disconnected, because a refused newcomer never
    // becomes ready. The peer is held by pointer, so the returned reference stays valid when the
    // list of peers grows.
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

    // Every member of `room` raises one reliable event; each one hears all the others.
    void EveryoneStillHearsEveryone(const std::vector<Peer*>& room, std::uint8_t code) {
        for (Peer* p : room) {
            ASSERT_TRUE(p->client.RaiseEvent(code, Net::EventOptions{}));
        }
        // The sender does not hear its own event here, so in a room of two each expects exactly 1.
        // Recorders keep counting across calls: a second call for the same room needs a new code,
        // or the count would reach 2 and never equal 1.
        const int others = static_cast<int>(room.size()) - 1;
        EXPECT_TRUE(Pump([&] {
            return std::all_of(room.begin(), room.end(),
                               [&](Peer* p) { return p->rec.EventsWithCode(code) == others; });
        }));
        for (Peer* p : room) {
            EXPECT_TRUE(p->client.inRoom());
            EXPECT_TRUE(p->rec.disconnects.empty());
        }
    }

    nlohmann::json MetricsDocument() {
        // Goes through the JSON text, so the published key names are checked along with the
        // numbers.
        return nlohmann::json::parse(Server::MetricsJson(loop->server().metrics()));
    }
};

TEST_F(CapacityTest, AtItsSessionCapacityTheServerRefusesNewcomersAndKeepsItsPlayers) {
    Server::ServerConfig config;
    // Host, guest and outside fill the three places exactly, so the next session is the first one
    // refused.
    config.limits.maxClients = 3;
    Restart(config);
    Peer& host = Create("host", "kept");
    Peer& guest = Join("guest", "kept");
    Peer& outside = Connect("outside");
    EveryoneStillHearsEveryone({&host, &guest}, 1);

    for (const char* name : {"late1", "late2"}) {
        Peer& late = ConnectAny(name);
        // ConnectAny may also return on readiness, so the disconnect itself is awaited before its
        // cause is read.
        ASSERT_TRUE(Pump([&] { return !late.rec.disconnects.empty(); })) << name;
        EXPECT_EQ(late.rec.disconnects.back(), Net::DisconnectCause::ServerFull) << name;
        EXPECT_FALSE(late.client.isConnected()) << name;
    }
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "refused a new session"));
    Settle();
    EXPECT_EQ(loop->server().sessionCount(), 3);
    EXPECT_TRUE(outside.client.isConnectedAndReady());
    EveryoneStillHearsEveryone({&host, &guest}, 2);

    const Server::Metrics m = loop->server().metrics();
    EXPECT_EQ(m.refusedSessions, 2u);
    EXPECT_EQ(m.disconnectedForCause, 0u);  // a refusal is not a player lost
    // Counts the connected player outside any room as well as the two inside.
    EXPECT_EQ(m.players, 3);
    EXPECT_EQ(MetricsDocument()["refusedAtCapacity"]["sessions"], 2);
}

TEST_F(CapacityTest, AtItsRoomCapacityTheServerRefusesNewRoomsAndKeepsItsRooms) {
    Server::ServerConfig config;
    config.limits.maxRooms = 2;
    Restart(config);
    Net::RoomCreationOptions two;
    // Two players fill each room, so the quick play below finds neither a free place nor an
    // allowance for a new room.
    two.maxPlayers = 2;
    Peer& a = Create("a", "first", two);
    Peer& a2 = Join("a2", "first");
    Peer& b = Create("b", "second", two);
    Peer& b2 = Join("b2", "second");

    Peer& byName = Connect("byName");
    ASSERT_TRUE(byName.client.CreateRoom("third", {}, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !byName.rec.failureCodes.empty(); }));
    EXPECT_EQ(byName.rec.failureCodes.back(), Net::FailureCode::TooManyRooms);
    // Quick play finds no room with a place and may not make one.
    Peer& quick = Connect("quick");
    ASSERT_TRUE(quick.client.JoinRandomOrCreateRoom(nullptr, 0, Net::MatchmakingMode::FillRoom,
                                                    std::nullopt, "", two, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !quick.rec.failureCodes.empty(); }));
    EXPECT_EQ(quick.rec.failureCodes.back(), Net::FailureCode::TooManyRooms);
    EXPECT_TRUE(
        log().ContainsSubstring(Engine::LogType::Warning, "refused a new room of client #"));

    EXPECT_EQ(loop->server().roomCount(), 2);
    EveryoneStillHearsEveryone({&a, &a2}, 1);
    EveryoneStillHearsEveryone({&b, &b2}, 1);
    // The refused stay connected, free to try again later.
    EXPECT_TRUE(byName.client.isConnectedAndReady());
    // One refusal by name and one from quick play: both ways of making a room are counted.
    EXPECT_EQ(loop->server().metrics().refusedRooms, 2u);
    EXPECT_EQ(MetricsDocument()["refusedAtCapacity"]["rooms"], 2);
}

TEST_F(CapacityTest, AClientOverTheEventRateIsToldItsEventsWereDropped) {
    Server::ServerConfig config;
    config.limits.eventsPerSecond = 1;
    // A burst of 3 lets the first three of six events through and drops the other three. The clock
    // moves by Advance in this test, so slow execution does not earn a fourth.
    config.limits.eventBurst = 3;
    Restart(config, true);
    Peer& fast = Create("fast", "r");
    Peer& other = Join("other", "r");
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(fast.client.RaiseEvent(7, Net::EventOptions{}));
    }
    ASSERT_TRUE(Pump([&] { return other.rec.EventsWithCode(7) == 3; }));
    // The notice is expected once a second has passed, and it sums up the drops: 6 raised less 3
    // delivered gives 3.
    loop->Advance(1'000);
    ASSERT_TRUE(Pump([&] { return !fast.rec.errors.empty(); }));
    EXPECT_NE(fast.rec.errors.back().find("3 messages over the server's rate limit were dropped"),
              std::string::npos)
        << fast.rec.errors.back();
    // Only the sender is told; the other member just misses the events.
    EXPECT_TRUE(other.rec.errors.empty());
}

}  // namespace
