/*
 * Plays misbehaving clients against a server running in the test process and checks that it
 * refuses them while ordinary clients in the same room carry on. A raw peer owns its own ENet
 * connection and puts hand-made messages on the wire, so bounds the real client checks before
 * sending can be crossed here. Nothing reaches such a peer until it is serviced, so tests wait
 * through the pump helper, which drives the server loop, the fixture's clients and the raw peer
 * together. The usual course is to enter a room, send the bad request, wait for an exact count of
 * answers or drops, let things settle, and then check that the refused change shows up nowhere.
 */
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
    // Starts a connection and returns at once; the ENet handshake finishes in later Service calls,
    // so wait for `connected` before sending. The host has no listening address, room for one
    // peer, two channels and no bandwidth limit.
    explicit RawPeer(std::uint16_t port) {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    // ENet has already reset the peer by the time it reports a disconnect, so the reset is for a
    // connection still open. A reset does not notify the other side.
    ~RawPeer() {
        if (peer_ != nullptr && !disconnected) {
            enet_peer_reset(peer_);
        }
        // This comes last because the peer's memory belongs to the host and is freed with it.
        enet_host_destroy(host_);
    }
    // A copy would destroy the same ENet host a second time.
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Takes in whatever has arrived and returns without waiting, as the timeout is 0. The loop
    // stops at a disconnect, after which further calls do nothing.
    void Service() {
        ENetEvent event;
        while (!disconnected && enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                // ENet carries one number along with a disconnect; the server uses it to say why
                // it closed the connection.
                cause = Net::DisconnectCauseFromWire(event.data);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                std::string error;
                received.push_back(
                    P::DecodeServerMessage({event.packet->data, event.packet->dataLength}, error));
                // ENet hands a received packet over to the caller, so it is freed here, after
                // decoding has read its bytes.
                enet_packet_destroy(event.packet);
            }
        }
    }
    // Reliable messages go on channel 0 and unreliable ones on channel 1, so the two kinds are not
    // ordered against each other. ENet copies the bytes into the packet, so the caller's vector
    // may go away afterwards. The flush sends at once instead of at the next Service.
    void SendBytes(const std::vector<std::uint8_t>& bytes, bool reliable = true) {
        enet_peer_send(peer_, reliable ? 0 : 1,
                       enet_packet_create(bytes.data(), bytes.size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host_);
    }
    // A message that cannot be encoded fails the test and is not sent. The assertion returns from
    // Send alone, so the calling test runs on to its next wait.
    template <class M>
    void Send(const M& message, bool reliable = true) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(P::Encode(message, bytes));
        SendBytes(bytes, reliable);
    }
    // Counts over the whole life of the peer, because `received` is not cleared between steps.
    // Waits therefore compare with a running total, not with what is new.
    template <class M>
    int Count() const {
        int n = 0;
        for (const auto& m : received) {
            n += std::holds_alternative<M>(m) ? 1 : 0;
        }
        return n;
    }
    // Searches from the newest message back and returns null if there is none of that type. The
    // pointer leads into `received`, so a later Service that adds a message can leave it dangling.
    // Tests wait for a count first and then use the result straight away.
    template <class M>
    const M* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (const M* m = std::get_if<M>(&*it)) {
                return m;
            }
        }
        return nullptr;
    }

    // Stays true after a disconnect; look at `disconnected` to learn whether the connection has
    // ended.
    bool connected = false;
    bool disconnected = false;
    Net::DisconnectCause cause = Net::DisconnectCause::None;
    std::vector<P::ServerMessage> received;

private:
    ENetHost* host_ = nullptr;
    // Points into memory owned by `host_`.
    ENetPeer* peer_ = nullptr;
};

class HostileTest : public ServerTest {
protected:
    // Services the raw peer before asking `done`, so a condition on its messages sees what has
    // just come in. The fixture knows nothing of RawPeer, so its own Pump and Settle move the
    // server and the real clients but leave a raw peer's incoming messages waiting.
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
        // The order is fixed: a message needs a connection, and a join needs an accepted Hello.
        // The waits look for a total of exactly one Welcome and one RoomJoined, so this suits a
        // fresh peer that has not entered anywhere yet.
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
        // The application id has to be the one the server expects; another one is turned away with
        // InvalidAppId, as a test below shows.
        raw.Send(P::Hello{P::kVersion, "volteka", "raw", ""});
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
        raw.Send(P::JoinRoom{room, {}});
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::RoomJoined>() == 1; }));
    }
    // The honest clients still talk to each other.
    void ExpectRoomStillWorks(Peer& a, Peer& b) {
        // Taken before the event is raised, so the wait is for exactly one more. A stray event
        // still on its way to `b` would upset the count, so let earlier traffic finish first.
        const std::size_t before = b.rec.events.size();
        ASSERT_TRUE(a.client.RaiseEvent(9, Net::EventOptions{}));
        EXPECT_TRUE(Pump([&] { return b.rec.events.size() == before + 1; }));
    }
};

TEST_F(HostileTest, PlayersMayOnlyWriteTheirOwnProperties) {
    Peer& master = Create("master", "h");
    Peer& other = Join("other", "h");
    ASSERT_TRUE(AllSee(2));
    // Player 1 is the master, who created the room, so this is one player writing to another. The
    // call returns true because the request went out; the refusal comes back from the server as an
    // error.
    ASSERT_TRUE(other.client.SetPlayerProperties(*other.client.currentRoom()->GetPlayer(1),
                                                 {{"PlDd", true}}));
    ASSERT_TRUE(other.client.SetRoomProperties({{"Stat", std::uint8_t{9}}}));
    // One error for each of the two refused requests.
    ASSERT_TRUE(Pump([&] { return other.rec.errors.size() == 2; }));
    // That a change does not arrive cannot be waited for, so the loop gets some extra time in
    // which a wrongly forwarded change would show up.
    Settle();
    EXPECT_FALSE(master.client.localPlayer()->customProperties().Contains("PlDd"));
    EXPECT_FALSE(master.client.currentRoom()->customProperties().Contains("Stat"));
    // The sender's own view must not keep the refused value either.
    EXPECT_FALSE(other.client.currentRoom()->customProperties().Contains("Stat"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "a client may only change its own properties"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "only the master client may change room properties"));
    // Both refusals are counted, and nothing else in this test is.
    EXPECT_EQ(loop->server().metrics().rejected, 2u);
    ExpectRoomStillWorks(master, other);
}

TEST_F(HostileTest, OversizePayloadsAndPropertiesAreRefused) {
    Peer& master = Create("master", "big");
    Peer& other = Join("other", "big");
    // One byte over the server's default event limit yet within the protocol's bound, so the
    // client sends it and the server has to refuse it.
    const std::vector<std::uint8_t> huge(Server::Limits{}.maxEventPayloadBytes + 1, 7);
    ASSERT_TRUE(other.client.RaiseEvent(3, std::span<const std::uint8_t>(huge)));
    // Beyond the protocol's own bound the client refuses before sending.
    const std::vector<std::uint8_t> enormous(P::kMaxPayloadBytes + 1, 7);
    EXPECT_FALSE(other.client.RaiseEvent(3, std::span<const std::uint8_t>(enormous)));
    // Each value within the protocol's bounds, together over the server's room limit.
    const std::vector<std::uint8_t> chunk(P::kMaxArrayElements, 1);
    // Guards the test itself: if the limits change so that three chunks fit, the request below
    // would no longer be an oversize one.
    ASSERT_GT(3 * chunk.size(), Server::Limits{}.maxRoomPropertyBytes);
    ASSERT_TRUE(master.client.SetRoomProperties({{"b1", chunk}, {"b2", chunk}, {"b3", chunk}}));
    // One error goes to each sender: `other` for the event and `master` for the properties.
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
    // The third client to connect and the third player in the room, which is why both the log line
    // and the leave callback below say #3.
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
    // Waits for exactly six drops, one for each entry of the list, so an entry that was accepted
    // or counted twice would fail here.
    ASSERT_TRUE(
        PumpRaw(raw, [&] { return loop->server().metrics().droppedMalformed == garbage.size(); }));
    // Six bad messages are still put up with; the ones that follow go over the limit.
    EXPECT_FALSE(raw.disconnected);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "dropped a malformed message from client #3"));
    // 255 is the 0xFF that starts the second entry.
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "unknown message type 255"));

    // An oversize datagram counts like garbage.
    raw.SendBytes(std::vector<std::uint8_t>(Server::Limits{}.maxMessageBytes + 10, 0));
    // With the six above and the oversize one this makes 17 bad messages, so the disconnect has to
    // come by then. They are queued in one go, before the peer can learn that it has been cut off.
    for (int i = 0; i < 10; ++i) {
        raw.SendBytes({0xEE});
    }
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
    EXPECT_EQ(raw.cause, Net::DisconnectCause::MalformedMessages);
    // The raw peer is gone, so the plain Pump is enough. The others see an ordinary leave, and the
    // room stays.
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("OnPlayerLeft #3"); }));
    ExpectRoomStillWorks(a, b);
    EXPECT_EQ(loop->server().roomCount(), 1);
}

TEST_F(HostileTest, WrongHandshakesAreTurnedAway) {
    // A Hello the server must refuse, and the reason it must give on disconnecting.
    struct Case {
        P::Hello hello;
        Net::DisconnectCause cause;
    };
    for (const Case& c :
         {Case{P::Hello{99, "volteka", "x", ""}, Net::DisconnectCause::ProtocolMismatch},
          Case{P::Hello{P::kVersion, "other", "x", ""}, Net::DisconnectCause::InvalidAppId}}) {
        // A new peer for each case, since a refused Hello ends the connection.
        RawPeer raw(loop->port());
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
        raw.Send(c.hello);
        ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
        EXPECT_EQ(raw.cause, c.cause);
        // The refusal must come in place of a Welcome, not after one.
        EXPECT_EQ(raw.Count<P::Welcome>(), 0);
    }
    // Requests before the handshake are not served.
    RawPeer early(loop->port());
    ASSERT_TRUE(PumpRaw(early, [&] { return early.connected; }));
    early.Send(P::CreateRoom{"sneaky", {}, {}, {}});
    // A request without a Hello is counted as malformed. The total of exactly 1 also shows that
    // the two refused handshakes above were not counted that way.
    ASSERT_TRUE(PumpRaw(early, [&] { return loop->server().metrics().droppedMalformed == 1; }));
    EXPECT_EQ(loop->server().roomCount(), 0);
}

TEST_F(HostileTest, ClientsOfTheOlderProtocolStillShakeHands) {
    RawPeer raw(loop->port());
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
    // The oldest version still accepted gets a Welcome, unlike the unknown version 99 in the test
    // above.
    raw.Send(P::Hello{P::kOldestVersion, "volteka", "old", ""});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
    raw.Send(P::JoinRandomRoom{});
    // There is no room on the server, so a proper "no match" answer shows that requests of such a
    // client are served after the handshake.
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::OperationFailed>() == 1; }));
    EXPECT_EQ(raw.Last<P::OperationFailed>()->code, Net::FailureCode::NoMatchFound);
}

// What the real client refuses to send: quick play from inside a room, and oversize properties.
TEST_F(HostileTest, QuickPlayRequestsThatCannotBeServedMakeNoRoom) {
    Create("host", "here");
    RawPeer raw(loop->port());
    Enter(raw, "here");
    // Sent from inside a room. The refusal names JoinRandomRoom, the first half of the combined
    // request, because it fails before a room would be created.
    raw.Send(P::JoinRandomOrCreateRoom{});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::OperationFailed>() == 1; }));
    EXPECT_EQ(raw.Last<P::OperationFailed>()->operation, P::Operation::JoinRandomRoom);
    EXPECT_EQ(raw.Last<P::OperationFailed>()->code, Net::FailureCode::NotAllowed);

    // Shakes hands by hand instead of through Enter, because this peer has to stay outside any
    // room for its request to get as far as creating one.
    RawPeer greedy(loop->port());
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.connected; }));
    greedy.Send(P::Hello{P::kVersion, "volteka", "greedy", ""});
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.Count<P::Welcome>() == 1; }));
    P::JoinRandomOrCreateRoom big;
    big.join.expectedMaxPlayers = 3;  // no room fits: the server goes on to create one
    // One string of the greatest length the protocol allows: it can be encoded and sent, but it is
    // more than the server accepts as a player's properties.
    big.join.playerProperties.Set("blob", std::string(P::kMaxStringValueBytes, 'x'));
    greedy.Send(big);
    ASSERT_TRUE(PumpRaw(greedy, [&] { return greedy.Count<P::OperationFailed>() == 1; }));
    // The failure names CreateRoom this time, since the search found nothing and the second half
    // was refused.
    EXPECT_EQ(greedy.Last<P::OperationFailed>()->operation, P::Operation::CreateRoom);
    EXPECT_EQ(greedy.Last<P::OperationFailed>()->code, Net::FailureCode::PropertiesTooLarge);
    // Just the room "here"; neither request left an empty one behind.
    EXPECT_EQ(loop->server().roomCount(), 1);
}

TEST_F(HostileTest, ForeignObjectsAndStreamsAreRefused) {
    Peer& a = Create("a", "obj");
    // The template leaves its object bare, which is enough here: the test looks at view ids and
    // positions.
    world.templates().Register("PlayerCar", [](Engine::SceneObject&) {});
    // This object gets view id 1001, the first in player 1's range, and the raw peer goes for it
    // below.
    ASSERT_NE(a.client.Instantiate("PlayerCar", {}, {}), nullptr);
    RawPeer raw(loop->port());
    Enter(raw, "obj");
    ASSERT_TRUE(AllSee(2));

    // Id 1005 lies in player 1's range while the sender is player 2. Id 5 is a room object's,
    // which a guest may not create.
    P::Instantiate inOthersRange{1005, false, "PlayerCar", {}};
    P::Instantiate roomObjectByGuest{5, true, "AiCar", {}};
    raw.Send(inOthersRange);
    raw.Send(roomObjectByGuest);
    raw.Send(P::Destroy{1001});
    P::PoseUpdate poses;
    // Tries to move the other player's object to (9, 9, 9). It goes out unreliably, on the other
    // channel, so it may arrive before or after its neighbours.
    poses.entries.push_back(P::PoseEntryWire{1001, 0, {Net::Pose{{9, 9, 9}, {}}}, {}});
    raw.Send(poses, false);
    raw.Send(P::SetPlayerProperties{1, false, {{"PlDd", true}}});
    // Four errors for five messages: the two creations, the destroy and the property change. The
    // pose update is judged by its effect, further down.
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::ErrorInfo>() == 4; }));
    Settle();
    EXPECT_EQ(a.client.FindObject(1005), nullptr);
    EXPECT_EQ(a.client.FindObject(5), nullptr);
    ASSERT_NE(a.client.FindObject(1001), nullptr);
    // Still at the origin where it was created, so the foreign pose was not applied.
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
    // Done before the raw peer asks for `loop->port()`, so that it connects to the restarted
    // server. The numbers below rely on the clock moving with Advance and not by itself.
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
    // 200 sent less a burst of 40 leaves 160 dropped. The full 40 get through, so the Hello and
    // the join on the way in took nothing from the event allowance.
    ASSERT_TRUE(PumpRaw(raw, [&] { return loop->server().metrics().droppedRateLimited == 160; }));
    ASSERT_TRUE(PumpRaw(raw, [&] { return b.rec.EventsWithCode(5) == 40; }));
    EXPECT_EQ(a.rec.EventsWithCode(5), 40);

    // Each second refills the rate; seconds with drops count towards a disconnect.
    for (int second = 1; second <= 2; ++second) {
        // The allowance was used up, so one second gives back 20 events. Of the 100 sent next, 20
        // pass and 80 are dropped, and `b` has seen 60 in all after the first round and 80 after
        // the second.
        loop->Advance(1000);
        // Lets the server take note of the elapsed second before new events arrive, then the peer
        // checks that it is still connected.
        loop->PumpOnce(clients());
        raw.Service();
        ASSERT_FALSE(raw.disconnected) << "second " << second;
        for (int i = 0; i < 100; ++i) {
            raw.Send(P::RaiseEvent{5, Net::Receivers::Others, true, {}});
        }
        ASSERT_TRUE(PumpRaw(raw, [&] { return b.rec.EventsWithCode(5) == 40 + 20 * second; }));
    }
    // Ends the third second with drops: the opening burst, second 1 and second 2. That reaches
    // `floodSecondsToDisconnect`, so the disconnect comes without another event being sent.
    loop->Advance(1000);
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.disconnected; }));
    EXPECT_EQ(raw.cause, Net::DisconnectCause::MessageFlood);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "is over its message rate"));
    ExpectRoomStillWorks(a, b);
}

// The game's car rules on the server: one car per player from the player template, AI cars and
// room objects from the master only, known templates and poses inside the world.
TEST_F(HostileTest, OnlyTheGamesCarsAreCarried) {
    world.templates().Register("PlayerCar", [](Engine::SceneObject&) {});
    world.templates().Register("AiCar", [](Engine::SceneObject&) {});
    Net::RoomCreationOptions options;
    options.maxPlayers = 4;
    Peer& master = Create("master", "cars", options);
    RawPeer raw(loop->port());
    Enter(raw, "cars");
    ASSERT_TRUE(AllSee(2));

    // A billion units out along x, far outside the world.
    const Net::Pose far{{1e9f, 0, 0}, {}};
    struct Case {
        P::Instantiate message;
        bool accepted;
    };
    // The raw peer is player 2, so its ids begin at 2001. The order matters: the first entry must
    // be accepted for the second to be a second car.
    const std::vector<Case> cases = {
        {{2001, false, "PlayerCar", {}}, true},
        {{2002, false, "PlayerCar", {}}, false},  // a second car
        {{2003, false, "AiCar", {}}, false},      // an AI car of a player
        {{2004, false, "Crate", {}}, false},      // not a template of the game
        {{7, true, "AiCar", {}}, false},          // room objects are the master's
        {{2005, false, "PlayerCar", {far}}, false},
    };
    for (const Case& c : cases) {
        raw.Send(c.message);
    }
    // Six requests, one of them accepted, leave five errors.
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::ErrorInfo>() == 5; }));
    Settle();
    for (const Case& c : cases) {
        // Checked in the master's view, where an accepted object must appear and a refused one
        // must not.
        EXPECT_EQ(master.client.FindObject(c.message.viewId) != nullptr, c.accepted)
            << c.message.viewId;
    }
    // Each refused creation is also withdrawn from the sender, which would otherwise keep a copy
    // nobody else has.
    EXPECT_EQ(raw.Count<P::Destroyed>(), 5);
    // Five refusals, one line: a flood of them cannot flood the log.
    int lines = 0;
    for (const auto& entry : log().Entries()) {
        lines += entry.line.find("refused a request of client #2: Instantiate") != std::string::npos
                     ? 1
                     : 0;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "a player owns one car"));
    // A refused request is well formed, so it does not count towards the disconnect that repeated
    // garbage brings.
    EXPECT_FALSE(raw.disconnected);
}

// The master's AI cars take places: AI fill and joins in flight never overfill the room.
TEST_F(HostileTest, AiCarsTakeTheRoomsPlaces) {
    world.templates().Register("AiCar", [](Engine::SceneObject&) {});
    Net::RoomCreationOptions options;
    options.maxPlayers = 4;
    Peer& master = Create("master", "places", options);
    // The two cars and the master take three of the four places. The Settle below lets the server
    // learn of them before the guest asks for the last one.
    ASSERT_NE(master.client.InstantiateRoomObject("AiCar", {}, {}), nullptr);
    ASSERT_NE(master.client.InstantiateRoomObject("AiCar", {}, {}), nullptr);
    Settle();
    Peer& guest = Join("guest", "places");  // 2 AI + 2 players: full
    ASSERT_TRUE(guest.client.inRoom());

    Peer& late = Connect("late");
    // True means that the request was sent; the refusal arrives later as a failure code.
    ASSERT_TRUE(late.client.JoinRoom("places"));
    ASSERT_TRUE(Pump([&] { return !late.rec.failureCodes.empty(); }));
    EXPECT_EQ(late.rec.failureCodes.back(), Net::FailureCode::RoomFull);
    // A third AI car has no place either; the master's copy is withdrawn.
    ASSERT_NE(master.client.InstantiateRoomObject("AiCar", {}, {}), nullptr);
    // The client makes its own copy at once, which is why the call above succeeds. Cars 1 and 2
    // exist, so this one has id 3, and it disappears again when the server refuses it.
    ASSERT_TRUE(Pump([&] { return master.client.FindObject(3) == nullptr; }));
    EXPECT_EQ(guest.client.FindObject(3), nullptr);
    EXPECT_TRUE(master.rec.errors.back().find("no place left") != std::string::npos);
    // Quick play does not pick the room either.
    ASSERT_TRUE(
        late.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    // The second failure of this client; the first was RoomFull above.
    ASSERT_TRUE(Pump([&] { return late.rec.failureCodes.size() == 2; }));
    EXPECT_EQ(late.rec.failureCodes.back(), Net::FailureCode::NoMatchFound);
}

TEST_F(HostileTest, NamesFromOutsideAreCleanedOrRefusedAndLogsEscapeThem) {
    Peer& master = Create("master", "names");
    RawPeer raw(loop->port());
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
    raw.Send(P::Hello{P::kVersion, "volteka", "  Eve\nServer: fake\x1b[2J\u202Eliar", ""});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
    raw.Send(P::JoinRoom{"names", {}});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::RoomJoined>() == 1; }));
    ASSERT_TRUE(AllSee(2));
    const Net::RoomPlayer* eve = master.client.currentRoom()->GetPlayer(2);
    ASSERT_NE(eve, nullptr);
    // The leading spaces and the line break are gone, and what remains is cut to 12 characters, so
    // the text after "f" never shows.
    EXPECT_EQ(eve->nickname(), "EveServer: f");

    // The length is given because the string begins with a zero byte, where the plain constructor
    // would stop.
    raw.Send(P::SetNickname{std::string("\0\x07\xc2\x85", 4)});  // nothing left: a default
    ASSERT_TRUE(Pump([&] { return eve->nickname() != "EveServer: f"; }));
    // Looking backwards from position 0 tests whether the name begins with "Player".
    EXPECT_EQ(eve->nickname().rfind("Player", 0), 0u) << eve->nickname();

    // A line break, a zero byte, a text direction override and an escape character. Unlike a
    // nickname, a room name is not cleaned but refused: a changed name would no longer be the one
    // others ask for.
    for (const std::string& name :
         std::vector<std::string>{"a\nb", std::string("a\0b", 3), "\u202Egnp.exe", "x\x1b]0;"}) {
        Peer& creator = Connect("creator");
        ASSERT_TRUE(creator.client.CreateRoom(name, {}, std::nullopt));
        ASSERT_TRUE(Pump([&] { return !creator.rec.failureCodes.empty(); }));
        EXPECT_EQ(creator.rec.failureCodes.back(), Net::FailureCode::InvalidName);
    }
    EXPECT_EQ(loop->server().roomCount(), 1);
    // The log line shows a backslash and an "n" in place of the real line break.
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "refused the room name 'a\\nb' of client #"));
    for (const auto& entry : log().Entries()) {
        EXPECT_EQ(entry.line.find('\n'), std::string::npos) << entry.line;
        EXPECT_EQ(entry.line.find('\x1b'), std::string::npos) << entry.line;
        EXPECT_EQ(entry.line.find("\u202E"), std::string::npos) << entry.line;
    }
}

// Everything a room holds always fits the one message that brings a joiner in.
TEST_F(HostileTest, ARoomsStateStaysWithinOneJoinMessage) {
    Server::ServerConfig config;
    // Generous limits for each table alone, so that the bound on the room's whole state is the one
    // that decides.
    config.limits.maxPlayerPropertyBytes = 40 * 1024;
    config.limits.maxRoomPropertyBytes = 40 * 1024;
    config.limits.maxPropertyKeys = 64;
    config.limits.maxMessageBytes = P::kMaxMessageBytes;
    Restart(config);
    Peer& master = Create("master", "full");
    Peer& guest = Join("guest", "full");
    // Stays 16 bytes below the longest string the protocol allows. Nine such values fit the 40 KiB
    // limit for one table, but 9 + 7 of them do not fit one message, while 9 + 4 do.
    const std::string chunk(P::kMaxStringValueBytes - 16, 'x');
    auto table = [&](int keys) {
        Net::PropertyTable t;
        for (int i = 0; i < keys; ++i) {
            t.Set("k" + std::to_string(i), chunk);
        }
        return t;
    };
    // 40 KiB of room properties, then a player's 30 KiB would push the state past the bound.
    ASSERT_TRUE(master.client.SetRoomProperties(table(9)));
    ASSERT_TRUE(Pump([&] { return guest.client.currentRoom()->customProperties().size() == 9; }));
    ASSERT_TRUE(guest.client.SetLocalPlayerProperties(table(7)));
    ASSERT_TRUE(Pump([&] { return guest.rec.errors.size() == 1; }));
    EXPECT_TRUE(guest.client.localPlayer()->customProperties().empty() ||
                master.client.currentRoom()->GetPlayer(2)->customProperties().empty());
    ASSERT_TRUE(guest.client.SetLocalPlayerProperties(table(4)));
    // Exactly four keys in the master's view, so nothing of the refused k4 to k6 was passed on.
    ASSERT_TRUE(Pump(
        [&] { return master.client.currentRoom()->GetPlayer(2)->customProperties().size() == 4; }));

    // A joiner with big properties of its own is told why it cannot come in ...
    Peer& heavy = Connect("heavy");
    // Set before joining, so they come along with the join. The room holds 9 + 4 values by now,
    // and 6 more would be too many.
    ASSERT_TRUE(heavy.client.SetLocalPlayerProperties(table(6)));
    ASSERT_TRUE(heavy.client.JoinRoom("full"));
    ASSERT_TRUE(Pump([&] { return !heavy.rec.failureCodes.empty(); }));
    EXPECT_EQ(heavy.rec.failureCodes.back(), Net::FailureCode::PropertiesTooLarge);
    EXPECT_EQ(master.client.currentRoom()->playerCount(), 2);
    // ... and one without them gets the whole room.
    Peer& light = Join("light", "full");
    ASSERT_TRUE(light.client.inRoom());
    EXPECT_EQ(light.client.currentRoom()->customProperties().size(), 9u);
    EXPECT_EQ(light.client.currentRoom()->GetPlayer(2)->customProperties().size(), 4u);
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Error, "does not fit"));
}

// A lobby's list longer than one message arrives whole, in pages; an older client gets what fits.
TEST_F(HostileTest, LongRoomListsArriveInPages) {
    Server::ServerConfig config;
    // The defaults are raised because one address creates 40 rooms in quick succession here.
    config.limits.maxRoomsPerAddress = 100;
    config.limits.roomCreationBurst = 100;
    config.limits.addressRoomCreationBurst = 100;
    Restart(config);
    RawPeer raw(loop->port());
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.connected; }));
    raw.Send(P::Hello{P::kVersion, "volteka", "maker", ""});
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::Welcome>() == 1; }));
    constexpr int kRooms = 40;
    for (int i = 0; i < kRooms; ++i) {
        P::CreateRoom create;
        create.roomName = "r" + std::to_string(i);
        // Keeps the room for a minute after its creator has left, which happens with the very next
        // message.
        create.options.options.emptyRoomTtl = 60'000;
        // 3000 characters in each of 40 rooms make 120,000 bytes, too long a list for one message.
        create.options.options.roomProperties.Set("desc", std::string(3000, 'd'));
        // Makes the property part of the lobby's list; otherwise the entries would stay short.
        create.options.options.lobbyPropertyKeys = {Net::PropertyKey("desc")};
        raw.Send(create);
        raw.Send(P::LeaveRoom{});
    }
    ASSERT_TRUE(PumpRaw(raw, [&] { return raw.Count<P::LeftRoom>() == kRooms; }));
    ASSERT_EQ(loop->server().roomCount(), kRooms);

    Peer& browser = Connect("browser");
    ASSERT_TRUE(browser.client.JoinLobby({}));
    // The real client puts the pages together and reports the 40 rooms in a single update, which
    // the count of 1 below confirms.
    ASSERT_TRUE(Pump([&] { return browser.rec.Saw("OnRoomListUpdate 40"); }));
    EXPECT_EQ(browser.rec.Count("OnRoomListUpdate 40"), 1);
    EXPECT_EQ(browser.rec.roomList.back().customProperties.size(), 1u);

    RawPeer old(loop->port());
    ASSERT_TRUE(PumpRaw(old, [&] { return old.connected; }));
    old.Send(P::Hello{P::kOldestVersion, "volteka", "old", ""});
    ASSERT_TRUE(PumpRaw(old, [&] { return old.Count<P::Welcome>() == 1; }));
    old.Send(P::JoinLobby{});
    ASSERT_TRUE(PumpRaw(old, [&] { return old.Count<P::RoomList>() == 1; }));
    // An older client gets one message with part of the list: more than 10 rooms but not the 40,
    // and no pages, which it would not know.
    EXPECT_GT(old.Last<P::RoomList>()->rooms.size(), 10u);
    EXPECT_LT(old.Last<P::RoomList>()->rooms.size(), static_cast<std::size_t>(kRooms));
    EXPECT_EQ(old.Count<P::RoomListPage>(), 0);
}

}  // namespace
