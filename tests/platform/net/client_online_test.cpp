/*
 * Connects clients to a server in the same process and checks states, clocks, held dispatch,
 * simulated lag and loss, and refused or broken handshakes. A request returns before its answer is
 * in, so the tests issue it and then pump server and clients until a condition holds. Recorders
 * keep the callbacks as text and events for the checks. Tests that need company start from two
 * clients in one room.
 */
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>

#include "LoopbackHarness.h"
#include "net/NetworkSystem.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::LoopbackServer;
using Testing::Recorder;

// Members are destroyed in reverse order, so the recorders outlive the clients that were given
// their addresses. The destructor body runs before that and unregisters them while all four are
// alive.
struct Pair {
    Recorder recA;
    Recorder recB;
    Net::Client a;
    Net::Client b;
    Pair() {
        a.AddCallbackTarget(&recA);
        b.AddCallbackTarget(&recB);
    }
    ~Pair() {
        a.RemoveCallbackTarget(&recA);
        b.RemoveCallbackTarget(&recB);
    }
    std::vector<Net::Client*> both() { return {&a, &b}; }
};

class OnlineClientTest : public ::testing::Test {
protected:
    // Both clients in one room.
    void Meet() {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.Connect(p.a, "a", {&p.b}));
        ASSERT_TRUE(server.Connect(p.b, "b", {&p.a}));
        ASSERT_TRUE(p.a.CreateRoom("room", {}, std::nullopt));
        ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.a.inRoom(); }));
        ASSERT_TRUE(p.b.JoinRoom("room"));
        // b being in the room does not mean that a has heard of it, so both sides are waited for.
        // a's room can be dereferenced because the earlier wait ended with a in it.
        ASSERT_TRUE(server.PumpUntil(
            p.both(), [&] { return p.b.inRoom() && p.a.currentRoom()->playerCount() == 2; }));
    }
    Engine::ScopedLogCapture capture;
    LoopbackServer server;
    Pair p;
};

TEST_F(OnlineClientTest, ConnectionWalksThroughItsStates) {
    EXPECT_EQ(p.a.state(), Net::ClientState::Idle);
    p.a.Disconnect();  // never connected: nothing happens
    EXPECT_TRUE(p.recA.lines.empty());
    ASSERT_TRUE(p.a.Connect(server.Settings()));
    EXPECT_EQ(p.a.state(), Net::ClientState::Connecting);
    // isConnected already holds while the attempt runs; isConnectedAndReady needs the handshake
    // finished. A second Connect in between is refused and, as the list of callbacks below shows,
    // adds none of its own.
    EXPECT_TRUE(p.a.isConnected());
    EXPECT_FALSE(p.a.isConnectedAndReady());
    EXPECT_FALSE(p.a.Connect(server.Settings()));
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return p.a.isConnectedAndReady(); }));
    EXPECT_EQ(p.recA.lines, (std::vector<std::string>{"OnConnected", "OnConnectedToMaster"}));
    EXPECT_FALSE(p.a.offlineMode());
    EXPECT_FALSE(p.a.userId().empty());
    ASSERT_TRUE(p.a.CreateRoom("r", {}, std::nullopt));
    EXPECT_EQ(p.a.state(), Net::ClientState::Joining);
    EXPECT_FALSE(p.a.CreateRoom("again", {}, std::nullopt));
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return p.a.inRoom(); }));
    p.a.Disconnect();
    EXPECT_EQ(p.a.state(), Net::ClientState::Disconnecting);
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return !p.a.isConnected(); }));
    EXPECT_EQ(p.recA.lines.back(), "OnDisconnected ClientDisconnect");
    EXPECT_TRUE(p.recA.Saw("OnLeftRoom"));
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return server.server().roomCount() == 0; }));
}

TEST_F(OnlineClientTest, ClocksOfTwoClientsAgreeWithTheServer) {
    Meet();
    // A few round trips to pick the best from.
    server.Settle(p.both(), 0.6);
    ASSERT_GT(p.a.roundTripTimeMs(), 0.0);
    const std::int32_t ta = p.a.ServerTimestamp();
    const std::int32_t ts = server.server().ServerTime();
    const std::int32_t tb = p.b.ServerTimestamp();
    // Wrapping differences, as game code computes elapsed times.
    const auto diff = [](std::int32_t x, std::int32_t y) {
        // Subtracting as unsigned wraps instead of overflowing. With x = -2147483648 just past the
        // wrap and y = 2147483647 just before it, the unsigned difference is 1, where a signed
        // subtraction would be undefined.
        return std::abs(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) -
                                                  static_cast<std::uint32_t>(y)));
    };
    EXPECT_LE(diff(ta, tb), 5) << ta << " " << tb;
    EXPECT_LE(diff(ta, ts), 5) << ta << " " << ts;
}

TEST_F(OnlineClientTest, PausedDispatchHoldsMessagesUntilResumed) {
    Meet();
    p.b.SetDispatchPaused(true);
    ASSERT_TRUE(p.a.RaiseEvent(4, Net::EventOptions{}));
    ASSERT_TRUE(p.a.SetRoomProperties({{"Stat", std::uint8_t{1}}}));
    ASSERT_TRUE(server.PumpUntil(
        p.both(), [&] { return p.recA.Saw("OnRoomPropertiesUpdated {Stat=(byte)1}"); }));
    // Time for b's copies to arrive: without it an empty recorder could just mean they were still
    // on the way. The room's properties are checked too, because pausing holds back the state
    // change as well as its callback.
    server.Settle(p.both());
    EXPECT_TRUE(p.recB.events.empty());
    EXPECT_FALSE(p.b.currentRoom()->customProperties().Contains("Stat"));
    p.b.SetDispatchPaused(false);
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recB.events.size() == 1; }));
    EXPECT_TRUE(p.b.currentRoom()->customProperties().Contains("Stat"));
}

TEST_F(OnlineClientTest, SimulatedLagDelaysAndSimulatedLossDropsUnreliableOnly) {
    Meet();
    p.b.SetSimulationEnabled(true);
    // Only the first of the six numbers is set; on the receiving client it holds incoming messages
    // back by 150 ms.
    p.b.simulationSettings() = Net::NetworkSimulationSettings{150, 0, 0, 0, 0, 0};
    using Clock = std::chrono::steady_clock;
    Clock::time_point received;
    p.recB.onEvent = [&](Net::ReceivedEvent&) { received = Clock::now(); };
    // Taken before the call, and matched with a time stamped inside the callback, so the span
    // covers the whole trip and cannot come out shorter than the delay.
    const auto sent = Clock::now();
    ASSERT_TRUE(p.a.RaiseEvent(1, Net::EventOptions{}));
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recB.events.size() == 1; }));
    // A lower bound the simulation guarantees, not a speed measurement.
    EXPECT_GE(received - sent, std::chrono::milliseconds(150));

    // Now the fifth number is 100, which drops every unreliable event arriving at b. Codes 2 and 3
    // differ just in the reliable flag, so comparing their counts isolates the loss.
    p.b.simulationSettings() = Net::NetworkSimulationSettings{0, 0, 0, 0, 100, 0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(p.a.RaiseEvent(2, Net::EventOptions{Net::Receivers::Others, false}));
        ASSERT_TRUE(p.a.RaiseEvent(3, Net::EventOptions{Net::Receivers::Others, true}));
    }
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recB.EventsWithCode(3) == 5; }));
    server.Settle(p.both());
    EXPECT_EQ(p.recB.EventsWithCode(2), 0);
    EXPECT_GE(p.b.statistics().simulatedLosses, 5u);

    // The settings still ask for full loss, so the arrival below shows that the switch alone turns
    // the simulation off.
    p.b.SetSimulationEnabled(false);
    ASSERT_TRUE(p.a.RaiseEvent(2, Net::EventOptions{Net::Receivers::Others, false}));
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recB.EventsWithCode(2) == 1; }));
}

TEST_F(OnlineClientTest, OutgoingSimulationKeepsReliableOrder) {
    Meet();
    p.a.SetSimulationEnabled(true);
    p.a.SetSimulationSeed(7);
    p.a.simulationSettings() = Net::NetworkSimulationSettings{20, 20, 0, 40, 0, 30};
    for (std::uint8_t i = 0; i < 30; ++i) {
        const std::uint8_t bytes[1] = {i};
        ASSERT_TRUE(p.a.RaiseEvent(6, std::span<const std::uint8_t>(bytes)));
    }
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recB.EventsWithCode(6) == 30; }));
    // Each payload is its own send index. If event 6 overtook event 5, events[5] would hold 6 and
    // fail; a lost event would keep the count from reaching 30 above.
    for (std::size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(p.recB.events[i].bytes[0], i);
    }
}

TEST_F(OnlineClientTest, UnreachableServerEndsWithConnectFailed) {
    std::uint16_t freePort = 0;
    {
        // Opening a server and letting the scope destroy it yields a port on which it no longer
        // listens.
        LoopbackServer gone;
        freePort = gone.port();
    }
    Net::ConnectionSettings settings;
    settings.port = freePort;
    settings.connectTimeoutMs = 300;
    ASSERT_TRUE(p.a.Connect(settings));
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return !p.a.isConnected(); }));
    EXPECT_EQ(p.recA.disconnects,
              std::vector<Net::DisconnectCause>{Net::DisconnectCause::ConnectFailed});
    EXPECT_FALSE(p.recA.Saw("OnConnectedToMaster"));
    // And it can try again.
    EXPECT_TRUE(server.Connect(p.a, "again"));
}

TEST_F(OnlineClientTest, AnotherApplicationIsTurnedAway) {
    Net::ConnectionSettings settings = server.Settings();
    settings.appId = "someone-else";
    ASSERT_TRUE(p.a.Connect(settings));
    ASSERT_TRUE(server.PumpUntil({&p.a}, [&] { return !p.a.isConnected(); }));
    EXPECT_EQ(p.a.lastDisconnectCause(), Net::DisconnectCause::InvalidAppId);
}

TEST_F(OnlineClientTest, TheWorldDrivesTheClientEachFrame) {
    Engine::World world;
    Net::NetworkSystem& system = Net::NetworkSystem::Install(world);
    Recorder rec;
    system.client().AddCallbackTarget(&rec);
    ASSERT_TRUE(system.client().Connect(server.Settings()));
    // The client is not serviced by hand here, only through world.Step, so readiness proves that
    // the installed system does it. The deadline turns a failure into a failed check instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!system.client().isConnectedAndReady() && std::chrono::steady_clock::now() < deadline) {
        server.server().Poll(1);
        world.Step(0.016f);
    }
    EXPECT_TRUE(rec.Saw("OnConnectedToMaster"));
    system.client().RemoveCallbackTarget(&rec);
}

TEST_F(OnlineClientTest, DisconnectInARoomTellsTheOthers) {
    Meet();
    p.b.Disconnect();
    ASSERT_TRUE(server.PumpUntil(p.both(), [&] { return p.recA.Saw("OnPlayerLeft #2"); }));
    EXPECT_EQ(p.a.currentRoom()->playerCount(), 1);
    EXPECT_EQ(p.recB.lines.back(), "OnDisconnected ClientDisconnect");
}

// A "server" that answers the handshake with garbage.
TEST_F(OnlineClientTest, GarbageFromTheServerIsDroppedWithALogLine) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* fake = enet_host_create(&address, 4, 2, 0, 0);
    ASSERT_NE(fake, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(fake->socket, &bound);
    Net::ConnectionSettings settings;
    settings.port = bound.port;
    ASSERT_TRUE(p.a.Connect(settings));
    int sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (p.a.statistics().malformedReceived < 3 && std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        // A timeout of 0 keeps this from blocking: both ends run on this thread, and the client
        // needs its Service call at the end of each round to make progress.
        while (enet_host_service(fake, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                // The first packet from the client triggers the replies and later ones are merely
                // freed, so exactly three bad messages go out and the final count can be exact.
                if (sent == 0) {
                    // Truncated, unknown, and a client-to-server type.
                    for (const std::vector<std::uint8_t>& bytes :
                         {std::vector<std::uint8_t>{64, 1}, std::vector<std::uint8_t>{250},
                          std::vector<std::uint8_t>{1, 0, 0}}) {
                        enet_peer_send(event.peer, 0,
                                       enet_packet_create(bytes.data(), bytes.size(),
                                                          ENET_PACKET_FLAG_RELIABLE));
                    }
                    sent = 3;
                }
            }
        }
        enet_host_flush(fake);
        p.a.Service();
    }
    EXPECT_EQ(p.a.statistics().malformedReceived, 3u);
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Error,
                                                 "dropped a malformed message from the server"));
    EXPECT_TRUE(p.a.isConnected());
    EXPECT_FALSE(p.a.isConnectedAndReady());  // no Welcome came
    p.a.Disconnect();
    enet_host_destroy(fake);
}

}  // namespace
