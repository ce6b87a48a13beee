#include <enet/enet.h>
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "net/Protocol.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;
namespace P = Net::Protocol;

// A client that speaks raw bytes to the server, to say what the real client never would.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port) {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    ~RawPeer() {
        if (peer_ != nullptr && !disconnected) {
            enet_peer_reset(peer_);
        }
        enet_host_destroy(host_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void Service() {
        ENetEvent event;
        while (!disconnected && enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                cause = Net::DisconnectCauseFromWire(event.data);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                std::string error;
                received.push_back(
                    P::DecodeServerMessage({event.packet->data, event.packet->dataLength}, error));
                enet_packet_destroy(event.packet);
            }
        }
    }
    void SendBytes(const std::vector<std::uint8_t>& bytes, bool reliable = true) {
        enet_peer_send(peer_, reliable ? 0 : 1,
                       enet_packet_create(bytes.data(), bytes.size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host_);
    }
    template <class M>
    void Send(const M& message, bool reliable = true) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(P::Encode(message, bytes));
        SendBytes(bytes, reliable);
    }
    template <class M>
    int Count() const {
        int n = 0;
        for (const auto& m : received) {
            n += std::holds_alternative<M>(m) ? 1 : 0;
        }
        return n;
    }
    template <class M>
    const M* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (const M* m = std::get_if<M>(&*it)) {
                return m;
            }
        }
        return nullptr;
    }

    bool connected = false;
    bool disconnected = false;
    Net::DisconnectCause cause = Net::DisconnectCause::None;
    std::vector<P::ServerMessage> received;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

class HostileTest : public ServerTest {
protected:
    bool PumpRaw(RawPeer& raw, const std::function<bool()>& done, double seconds = 5.0) {
        return loop->PumpUntil(
            clients(),
            [&] {
                raw.Service();
                return done();
            },
            seconds);
    }
    // A raw peer that finished the handshake and joined `room`.
    void Enter(RawPeer& raw, const std::string& room) {
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
        raw.Send(P::Hello{P::kVersion, "volteka", "raw", ""});
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
        raw.Send(P::JoinRoom{room, {}});
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::RoomJoined>() == 1; }));
    }
    // The honest clients still talk to each other.
    void ExpectRoomStillWorks(Peer& a, Peer& b) {
        const std::size_t before = b.rec.events.size();
        ASSERT_TRUE(a.client.RaiseEvent(9, Net::EventOptions{}));
        EXPECT_TRUE(Pump([&] { return b.rec.events.size() == before + 1; }));
    }
};

TEST_F(HostileTest, PlayersMayOnlyWriteTheirOwnProperties) {
    Peer& master = Create("master", "h");
    Peer& other = Join("other", "h");
    ASSERT_TRUE(AllSee(2));
    ASSERT_TRUE(other.client.SetPlayerProperties(*other.client.currentRoom()->GetPlayer(1),
                                                 {{"PlDd", true}}));
    ASSERT_TRUE(other.client.SetRoomProperties({{"Stat", std::uint8_t{9}}}));
    ASSERT_TRUE(Pump([&] { return other.rec.errors.size() == 2; }));
    Settle();
    EXPECT_FALSE(master.client.localPlayer()->customProperties().Contains("PlDd"));
    EXPECT_FALSE(master.client.currentRoom()->customProperties().Contains("Stat"));
    EXPECT_FALSE(other.client.currentRoom()->customProperties().Contains("Stat"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "a client may only change its own properties"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "only the master client may change room properties"));
    EXPECT_EQ(loop->server().metrics().rejected, 2u);
    ExpectRoomStillWorks(master, other);
}

TEST_F(HostileTest, OversizePayloadsAndPropertiesAreRefused) {
    Peer& master = Create("master", "big");
    Peer& other = Join("other", "big");
    const std::vector<std::uint8_t> huge(Server::Limits{}.maxEventPayloadBytes + 1, 7);
    ASSERT_TRUE(other.client.RaiseEvent(3, std::span<const std::uint8_t>(huge)));
    // Beyond the protocol's own bound the client refuses before sending.
    const std::vector<std::uint8_t> enormous(P::kMaxPayloadBytes + 1, 7);
    EXPECT_FALSE(other.client.RaiseEvent(3, std::span<const std::uint8_t>(enormous)));
    // Each value within the protocol's bounds, together over the server's room limit.
    const std::vector<std::uint8_t> chunk(P::kMaxArrayElements, 1);
    ASSERT_GT(3 * chunk.size(), Server::Limits{}.maxRoomPropertyBytes);
    ASSERT_TRUE(master.client.SetRoomProperties({{"b1", chunk}, {"b2", chunk}, {"b3", chunk}}));
    ASSERT_TRUE(
        Pump([&] { return other.rec.errors.size() == 1 && master.rec.errors.size() == 1; }));
    Settle();
    EXPECT_EQ(master.rec.EventsWithCode(3), 0);
    EXPECT_FALSE(other.client.currentRoom()->customProperties().Contains("b1"));
    ExpectRoomStillWorks(other, master);
}

TEST_F(HostileTest, GarbageIsDroppedWithALogLineAndRepeatedGarbageDisconnects) {
    Peer& a = Create("a", "g");
    Peer& b = Join("b", "g");
    RawPeer raw(loop->port());
    Enter(raw, "g");
    ASSERT_TRUE(AllSee(3));

    const std::vector<std::vector<std::uint8_t>> garbage = {
        {},                                                                  // empty
        {0xFF, 1, 2},                                                        // unknown type
        {static_cast<std::uint8_t>(P::MessageType::Welcome)},                // wrong direction
        {static_cast<std::uint8_t>(P::MessageType::RaiseEvent), 1},          // truncated
        {static_cast<std::uint8_t>(P::MessageType::SetRoomFlags), 1, 1, 0},  // left over
        {static_cast<std::uint8_t>(P::MessageType::LeaveRoom), 7},           // not a bool
    };
    for (const auto& bytes : garbage) {
        raw.SendBytes(bytes);
    }
    ASSERT_TRUE(
        PumpRaw(raw, [&] { return loop->server().metrics().droppedMalformed == garbage.size(); }));
    EXPECT_FALSE(raw.disconnected);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "dropped a malformed message from client #3"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "unknown message type 255"));

    // An oversize datagram counts like garbage.
    raw.SendBytes(std::vector<std::uint8_t>(Server::Limits{}.maxMessageBytes + 10, 0));
    for (int i = 0; i < 10; ++i) {
        raw.SendBytes({0xEE});
    }
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
    EXPECT_EQ(raw.cause, Net::DisconnectCause::MalformedMessages);
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("OnPlayerLeft #3"); }));
    ExpectRoomStillWorks(a, b);
    EXPECT_EQ(loop->server().roomCount(), 1);
}

TEST_F(HostileTest, WrongHandshakesAreTurnedAway) {
    struct Case {
        P::Hello hello;
        Net::DisconnectCause cause;
    };
    for (const Case& c :
         {Case{P::Hello{99, "volteka", "x", ""}, Net::DisconnectCause::ProtocolMismatch},
          Case{P::Hello{P::kVersion, "other", "x", ""}, Net::DisconnectCause::InvalidAppId}}) {
        RawPeer raw(loop->port());
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
        raw.Send(c.hello);
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
        EXPECT_EQ(raw.cause, c.cause);
        EXPECT_EQ(raw.Count<P::Welcome>(), 0);
    }
    // Requests before the handshake are not served.
    RawPeer early(loop->port());
    ASSERT_TRUE(PumpRaw(early, [&] { return early.connected; }));
    early.Send(P::CreateRoom{"sneaky", {}, {}, {}});
    ASSERT_TRUE(PumpRaw(early, [&] { return loop->server().metrics().droppedMalformed == 1; }));
    EXPECT_EQ(loop->server().roomCount(), 0);
}

TEST_F(HostileTest, ClientsOfTheOlderProtocolStillShakeHands) {
    RawPeer raw(loop->port());
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
    raw.Send(P::Hello{P::kOldestVersion, "volteka", "old", ""});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
    raw.Send(P::JoinRandomRoom{});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::OperationFailed>() == 1; }));
    EXPECT_EQ(raw.Last<P::OperationFailed>()->code, Net::FailureCode::NoMatchFound);
}

// What the real client refuses to send: quick play from inside a room, and oversize properties.
TEST_F(HostileTest, QuickPlayRequestsThatCannotBeServedMakeNoRoom) {
    Create("host", "here");
    RawPeer raw(loop->port());
    Enter(raw, "here");
    raw.Send(P::JoinRandomOrCreateRoom{});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::OperationFailed>() == 1; }));
    EXPECT_EQ(raw.Last<P::OperationFailed>()->operation, P::Operation::JoinRandomRoom);
    EXPECT_EQ(raw.Last<P::OperationFailed>()->code, Net::FailureCode::NotAllowed);

    RawPeer greedy(loop->port());
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.connected; }));
    greedy.Send(P::Hello{P::kVersion, "volteka", "greedy", ""});
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.Count<P::Welcome>() == 1; }));
    P::JoinRandomOrCreateRoom big;
    big.join.expectedMaxPlayers = 3;  // no room fits: the server goes on to create one
    big.join.playerProperties.Set("blob", std::string(P::kMaxStringValueBytes, 'x'));
    greedy.Send(big);
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.Count<P::OperationFailed>() == 1; }));
    EXPECT_EQ(greedy.Last<P::OperationFailed>()->operation, P::Operation::CreateRoom);
    EXPECT_EQ(greedy.Last<P::OperationFailed>()->code, Net::FailureCode::PropertiesTooLarge);
    EXPECT_EQ(loop->server().roomCount(), 1);
}

TEST_F(HostileTest, ForeignObjectsAndStreamsAreRefused) {
    Peer& a = Create("a", "obj");
    world.templates().Register("Car", [](Engine::SceneObject&) {});
    ASSERT_NE(a.client.Instantiate("Car", {}, {}), nullptr);
    RawPeer raw(loop->port());
    Enter(raw, "obj");
    ASSERT_TRUE(AllSee(2));

    P::Instantiate inOthersRange{1005, false, "Car", {}};
    P::Instantiate roomObjectByGuest{5, true, "Car", {}};
    raw.Send(inOthersRange);
    raw.Send(roomObjectByGuest);
    raw.Send(P::Destroy{1001});
    P::PoseUpdate poses;
    poses.entries.push_back(P::PoseEntryWire{1001, 0, {Net::Pose{{9, 9, 9}, {}}}, {}});
    raw.Send(poses, false);
    raw.Send(P::SetPlayerProperties{1, false, {{"PlDd", true}}});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::ErrorInfo>() == 4; }));
    Settle();
    EXPECT_EQ(a.client.FindObject(1005), nullptr);
    EXPECT_EQ(a.client.FindObject(5), nullptr);
    ASSERT_NE(a.client.FindObject(1001), nullptr);
    EXPECT_EQ(a.client.FindObject(1001)->sceneObject().transform().position(), Engine::Vector3());
    EXPECT_FALSE(a.client.localPlayer()->customProperties().Contains("PlDd"));
    // The refused creations are withdrawn from the sender's view.
    EXPECT_EQ(raw.Count<P::Destroyed>(), 2);
}

TEST_F(HostileTest, EventFloodIsCappedThenDisconnected) {
    Server::ServerConfig config;
    config.limits.eventsPerSecond = 20;
    config.limits.eventBurst = 40;
    config.limits.floodSecondsToDisconnect = 3;
    Restart(config, true);
    Peer& a = Create("a", "flood");
    Peer& b = Join("b", "flood");
    RawPeer raw(loop->port());
    Enter(raw, "flood");
    ASSERT_TRUE(AllSee(3));

    // Time stands still: only the burst gets through.
    for (int i = 0; i < 200; ++i) {
        raw.Send(P::RaiseEvent{5, Net::Receivers::Others, true, {}});
    }
    ASSERT_TRUE(PumpRaw(raw, [&] { return loop->server().metrics().droppedRateLimited == 160; }));
    ASSERT_TRUE(PumpRaw(raw, [&] { return b.rec.EventsWithCode(5) == 40; }));
    EXPECT_EQ(a.rec.EventsWithCode(5), 40);

    // Each second refills the rate; seconds with drops count towards a disconnect.
    for (int second = 1; second <= 2; ++second) {
        loop->Advance(1000);
        loop->PumpOnce(clients());
        raw.Service();
        ASSERT_FALSE(raw.disconnected) << "second " << second;
        for (int i = 0; i < 100; ++i) {
            raw.Send(P::RaiseEvent{5, Net::Receivers::Others, true, {}});
        }
        ASSERT_TRUE(PumpRaw(raw, [&] { return b.rec.EventsWithCode(5) == 40 + 20 * second; }));
    }
    loop->Advance(1000);
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
    EXPECT_EQ(raw.cause, Net::DisconnectCause::MessageFlood);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "is over its message rate"));
    ExpectRoomStillWorks(a, b);
}

}  // namespace
