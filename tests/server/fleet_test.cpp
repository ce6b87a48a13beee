// Matchmaking across a fleet of two in-process servers sharing a real redis-server: join-random,
// join by name and quick play reach rooms of the other server through a redirect the client
// follows by itself; the owning server decides the last place; hostile redirect markers are
// refused.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "LoopbackHarness.h"
#include "RedisFixture.h"
#include "server/fleet/FleetAgent.h"
#include "testing/WorldFixture.h"

namespace {

namespace P = Net::Protocol;
using Server::Fleet::FleetAgent;
using Testing::Recorder;

// One server of the fleet. The agent is shared with the server it is handed to, and the test keeps
// its own pointer to read snapshots and counters and to stop it.
struct Node {
    std::unique_ptr<Testing::LoopbackServer> loop;
    std::shared_ptr<FleetAgent> agent;
};

struct Player {
    Recorder rec;
    Net::Client client;
    Player() { client.AddCallbackTarget(&rec); }
    ~Player() { client.RemoveCallbackTarget(&rec); }
};

const Net::PropertyKey kMode("GMod");

// Rooms made with these options carry GMod as a byte of value 2 and list it among their lobby
// properties. Expected() builds the filter with the same key, type and value, so random joins in
// these tests match such rooms; change one and the other has to follow.
Net::RoomCreationOptions QuickOptions(std::uint8_t maxPlayers) {
    Net::RoomCreationOptions o;
    o.maxPlayers = maxPlayers;
    o.roomProperties.Set(kMode, Net::PropertyValue(static_cast<std::uint8_t>(2)));
    o.lobbyPropertyKeys = {kMode};
    return o;
}

Net::PropertyTable Expected() {
    Net::PropertyTable t;
    t.Set(kMode, Net::PropertyValue(static_cast<std::uint8_t>(2)));
    return t;
}

class FleetTest : public Testing::WorldTest {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running. TearDown still runs, with no players
        // and no nodes to deal with.
        if (!redis.available()) {
            GTEST_SKIP() << "redis-server is not installed (deps/debian-packages.txt lists it): "
                            "the fleet's tests need a real one";
        }
        ASSERT_TRUE(redis.Start()) << "redis-server did not start";
    }

    // Order counts here: the loopback server has to be up before its port can be put in the
    // record, and the server joins the fleet before the agent starts announcing that record.
    Node& AddNode(const std::string& id) {
        Node node;
        Server::ServerConfig config;
        config.limits.maxSessionsPerAddress = 1000;
        config.limits.maxRoomsPerAddress = 1000;
        config.limits.addressRoomCreationBurst = 1000;
        config.limits.addressFailedJoinBurst = 1000;
        node.loop = std::make_unique<Testing::LoopbackServer>(config);
        EXPECT_TRUE(node.loop->started());
        Server::Fleet::FleetConfig fc;
        fc.redis = redis.Endpoint();
        fc.serverId = id;
        fc.publicHost = "127.0.0.1";
        // With a heartbeat every 200 ms an entry is renewed about ten times within its 2000 ms, so
        // a slow test run does not lose a server. Publishing and refreshing every 30 ms keeps the
        // waits for the directory short.
        fc.ttlMs = 2000;
        fc.heartbeatMs = 200;
        fc.publishMs = 30;
        fc.refreshMs = 30;
        fc.lookupTimeoutMs = 1000;
        node.agent = std::make_shared<FleetAgent>(fc);
        node.loop->server().JoinFleet(node.agent);
        Server::Fleet::ServerRecord self;
        self.id = id;
        self.udpHost = "127.0.0.1";
        self.udpPort = node.loop->port();
        self.httpHost = "127.0.0.1";
        self.httpPort = 1;
        self.maxRooms = 1000;
        self.maxClients = 1024;
        node.agent->Start(self);
        // The nodes live in a deque because push_back there leaves references to existing elements
        // valid. Tests hold the Node& of alpha while they add beta.
        nodes.push_back(std::move(node));
        return nodes.back();
    }

    // Clients run first to send their requests, then the servers handle them, then the clients run
    // again to pick up the answers, so a round trip can fit into one call. Poll(0) does not wait,
    // and the short sleep keeps the loop from spinning.
    void PumpOnce() {
        for (auto& p : players) {
            p->client.Service();
        }
        for (auto& n : nodes) {
            n.loop->server().Poll(0);
        }
        for (auto& p : players) {
            p->client.Service();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Drives every player and node of the fixture, unlike a RawPeer, which the condition has to
    // service itself. The condition is tested before the first round, so one that already holds
    // returns true without pumping.
    bool Pump(const std::function<bool()>& done, double seconds = 8) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            PumpOnce();
        }
        return true;
    }
    // Every node's snapshot shows `rooms` rooms in the fleet.
    bool FleetShows(std::size_t rooms) {
        return Pump([&] {
            for (auto& n : nodes) {
                auto s = n.agent->snapshot();
                if (!s || s->servers.size() != nodes.size()) {
                    return false;
                }
                std::size_t count = 0;
                for (const auto& e : s->servers) {
                    count += e.rooms.size();
                }
                if (count != rooms) {
                    return false;
                }
            }
            return true;
        });
    }

    Player& Connect(Node& node, const std::string& nickname) {
        // Each player is allocated on its own, so the returned reference and the recorder pointer
        // inside the client stay valid when the vector grows.
        players.push_back(std::make_unique<Player>());
        Player& p = *players.back();
        p.client.SetNickname(nickname);
        EXPECT_TRUE(p.client.Connect(node.loop->Settings()));
        EXPECT_TRUE(Pump([&] { return p.client.isConnectedAndReady(); })) << nickname;
        return p;
    }
    int RoomsOn(Node& node) { return node.loop->server().roomCount(); }

    Testing::RedisProcess redis;
    std::deque<Node> nodes;
    std::vector<std::unique_ptr<Player>> players;

    void TearDown() override {
        // The clients go first, while their servers still exist, then the agents stop. Redis is a
        // member and is destroyed after this, so the agents do not lose it while they shut down.
        players.clear();
        for (auto& n : nodes) {
            n.agent->Stop();
        }
    }
};

TEST_F(FleetTest, JoinRandomAndJoinByNameReachARoomOfTheOtherServer) {
    Node& a = AddNode("alpha");
    Node& b = AddNode("beta");
    Player& host = Connect(a, "Host");
    ASSERT_TRUE(host.client.CreateRoom("", QuickOptions(4), std::nullopt));
    ASSERT_TRUE(Pump([&] { return host.client.inRoom(); }));
    const std::string room = host.client.currentRoom()->name();
    // The next players ask beta, which can send them to this room only once its own snapshot shows
    // it.
    ASSERT_TRUE(FleetShows(1));

    Player& random = Connect(b, "Random");
    const Net::PropertyTable expected = Expected();
    ASSERT_TRUE(
        random.client.JoinRandomRoom(&expected, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(Pump([&] { return random.client.inRoom(); }));
    EXPECT_EQ(random.client.currentRoom()->name(), room);
    EXPECT_EQ(random.client.currentRoom()->playerCount(), 2);
    // The layers above saw one connection and one join, nothing of the redirect.
    EXPECT_EQ(random.rec.lines,
              (std::vector<std::string>{"OnConnected", "OnConnectedToMaster", "OnJoinedRoom"}));

    Player& named = Connect(b, "Named");
    ASSERT_TRUE(named.client.JoinRoom(room));
    ASSERT_TRUE(Pump([&] { return named.client.inRoom(); }));
    EXPECT_EQ(named.client.currentRoom()->name(), room);
    EXPECT_TRUE(Pump([&] { return host.client.currentRoom()->playerCount() == 3; }));
    EXPECT_EQ(RoomsOn(b), 0);
    // Random and Named both asked beta and ended up on alpha, which takes at least one redirect
    // each.
    EXPECT_GE(b.agent->counters().redirectsSent, 2u);

    // A name no server has fails as it would on one server.
    Player& lost = Connect(b, "Lost");
    ASSERT_TRUE(lost.client.JoinRoom("nosuchroom"));
    ASSERT_TRUE(Pump([&] { return lost.rec.Saw("OnJoinRoomFailed 10"); }));
}

TEST_F(FleetTest, QuickPlaySpreadsNewRoomsAndFillsThemAcrossTheFleet) {
    Node& a = AddNode("alpha");
    AddNode("beta");
    // Without this wait alpha might not know beta yet and would have nowhere else to put the
    // second room.
    ASSERT_TRUE(FleetShows(0));
    // Eight players press quick play on alpha at once: two rooms of four, one on each server.
    std::vector<Player*> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(&Connect(a, "P" + std::to_string(i)));
    }
    const Net::PropertyTable expected = Expected();
    // Nothing is pumped between these calls, so all eight requests are under way before the first
    // is answered. Alpha has to place them without seeing the earlier ones show up in the
    // directory.
    for (Player* p : crowd) {
        ASSERT_TRUE(p->client.JoinRandomOrCreateRoom(&expected, 0, Net::MatchmakingMode::FillRoom,
                                                     std::nullopt, "", QuickOptions(4),
                                                     std::nullopt));
    }
    ASSERT_TRUE(Pump([&] {
        return std::all_of(crowd.begin(), crowd.end(),
                           [](Player* p) { return p->client.inRoom(); });
    }));
    std::map<std::string, int> rooms;
    for (Player* p : crowd) {
        rooms[p->client.currentRoom()->name()] += 1;
    }
    EXPECT_EQ(rooms.size(), 2u);
    for (const auto& [name, count] : rooms) {
        EXPECT_EQ(count, 4) << name;
    }
    EXPECT_EQ(RoomsOn(nodes[0]), 1);
    EXPECT_EQ(RoomsOn(nodes[1]), 1);
}

// Checks that new rooms are spread by how many rooms a server has. By players alone, alpha with
// its full room of 4 would look busier than beta for both Third and Fourth, and the rooms would
// end up 1 to 3 instead of 2 to 2.
TEST_F(FleetTest, RoomsMadeInABurstSpreadEvenlyThoughOnlyTheLocalOnesFillAtOnce) {
    Node& a = AddNode("alpha");
    Node& b = AddNode("beta");
    ASSERT_TRUE(FleetShows(0));
    Net::RoomCreationOptions hidden = QuickOptions(4);
    hidden.isVisible = false;
    // Each creator connects to alpha, so a room on beta can come only from alpha passing the
    // request on. The wait for inRoom() makes the rooms one after the other.
    const auto create = [&](const std::string& nickname) -> Player& {
        Player& p = Connect(a, nickname);
        EXPECT_TRUE(p.client.CreateRoom("", hidden, std::nullopt));
        EXPECT_TRUE(Pump([&] { return p.client.inRoom(); })) << nickname;
        return p;
    };
    // The first room is made on alpha and filled there at once; the directory has not yet
    // shown anyone joining the second, made on beta, when the next two are asked for.
    Player& first = create("First");
    // Three members and the creator make the four places of the room full.
    for (int i = 0; i < 3; ++i) {
        Player& member = Connect(a, "Member" + std::to_string(i));
        ASSERT_TRUE(member.client.JoinRoom(first.client.currentRoom()->name()));
        ASSERT_TRUE(Pump([&] { return member.client.inRoom(); }));
    }
    create("Second");
    EXPECT_EQ(RoomsOn(b), 1);
    create("Third");
    create("Fourth");
    EXPECT_EQ(RoomsOn(a), 2);
    EXPECT_EQ(RoomsOn(b), 2);
}

TEST_F(FleetTest, ALobbyListsTheWholeFleetAndFollowsARedirectedClient) {
    Node& a = AddNode("alpha");
    Node& b = AddNode("beta");
    Player& hostA = Connect(a, "HostA");
    Player& hostB = Connect(b, "HostB");
    ASSERT_TRUE(hostA.client.CreateRoom("", QuickOptions(4), std::nullopt));
    ASSERT_TRUE(hostB.client.CreateRoom("", QuickOptions(4), std::nullopt));
    ASSERT_TRUE(Pump([&] { return hostA.client.inRoom() && hostB.client.inRoom(); }));
    // A hidden room stays out of every list, wherever it is.
    Player& secret = Connect(b, "Secret");
    Net::RoomCreationOptions hidden = QuickOptions(4);
    hidden.isVisible = false;
    ASSERT_TRUE(secret.client.CreateRoom("", hidden, std::nullopt));
    ASSERT_TRUE(Pump([&] { return secret.client.inRoom(); }));
    // Three rooms including the hidden one, which the directory does carry. The lobby below must
    // list two, so its absence there is a matter of filtering and not of late publishing.
    ASSERT_TRUE(FleetShows(3));
    const std::string onA = hostA.client.currentRoom()->name();
    const std::string onB = hostB.client.currentRoom()->name();
    ASSERT_EQ(RoomsOn(a) + RoomsOn(b), 3);
    const auto names = [](const Player& p) {
        std::set<std::string> out;
        for (const auto& room : p.rec.roomList) {
            out.insert(room.name);
        }
        return out;
    };

    Player& browser = Connect(a, "Browser");
    ASSERT_TRUE(browser.client.JoinLobby({}));
    ASSERT_TRUE(Pump([&] { return browser.rec.Saw("OnRoomListUpdate 2"); }));
    EXPECT_EQ(names(browser), (std::set<std::string>{onA, onB}));

    // Sent to beta for the room there; back in the lobby, beta lists the fleet.
    ASSERT_TRUE(browser.client.JoinRoom(onB));
    ASSERT_TRUE(Pump([&] { return browser.client.inRoom(); }));
    // The host has to see two players first. Only then does the count of 1 after leaving show that
    // the list was brought up to date.
    ASSERT_TRUE(Pump([&] { return hostB.client.currentRoom()->playerCount() == 2; }));
    ASSERT_TRUE(browser.client.LeaveRoom());
    // The browser has not asked for the lobby again: leaving the room alone must bring a second
    // list of two rooms. The single OnJoinedLobby checked below confirms that the change of server
    // stayed out of sight.
    ASSERT_TRUE(Pump([&] { return browser.rec.Count("OnRoomListUpdate 2") == 2; }));
    EXPECT_EQ(names(browser), (std::set<std::string>{onA, onB}));
    for (const auto& room : browser.rec.roomList) {
        EXPECT_EQ(room.playerCount, 1) << room.name;  // beta's own as it is now
    }
    EXPECT_TRUE(browser.client.inLobby());
    EXPECT_EQ(browser.rec.Count("OnJoinedLobby"), 1);
}

TEST_F(FleetTest, TwoClientsRacingForTheLastPlaceNeverBothGetIn) {
    Node& a = AddNode("alpha");
    Node& b = AddNode("beta");
    Player& host = Connect(a, "Host");
    // Two places, one of them taken by the host, leave exactly one to race for.
    ASSERT_TRUE(host.client.CreateRoom("", QuickOptions(2), std::nullopt));
    ASSERT_TRUE(Pump([&] { return host.client.inRoom(); }));
    const std::string room = host.client.currentRoom()->name();
    ASSERT_TRUE(FleetShows(1));

    // Both see one free place in the directory; alpha decides.
    Player& first = Connect(b, "First");
    Player& second = Connect(b, "Second");
    // The two take different routes to the same place, one by random matching and one by name, and
    // neither is pumped between the requests.
    const Net::PropertyTable expected = Expected();
    ASSERT_TRUE(
        first.client.JoinRandomRoom(&expected, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(second.client.JoinRoom(room));
    ASSERT_TRUE(Pump([&] {
        // A client is finished when it is either inside or has a failure code. Waiting for both
        // keeps a late second entry from being missed.
        const bool firstDone = first.client.inRoom() || !first.rec.failureCodes.empty();
        const bool secondDone = second.client.inRoom() || !second.rec.failureCodes.empty();
        return firstDone && secondDone;
    }));
    // Unequal flags mean exactly one got in; both in and both refused fail alike. The host's count
    // of 2 confirms it from the owner's side.
    EXPECT_NE(first.client.inRoom(), second.client.inRoom());
    EXPECT_EQ(host.client.currentRoom()->playerCount(), 2);
    EXPECT_EQ(RoomsOn(b), 0);
}

// A client that speaks raw bytes, to say what the real client never would.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port) {
        // No address makes this a client-only host, here with one peer, two channels and no
        // bandwidth limits. The connect call merely begins the handshake; connected turns true
        // later, in Service().
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    ~RawPeer() {
        // Drops the connection locally without telling the server. The peer belongs to the host,
        // so this has to come before the host is destroyed.
        enet_peer_reset(peer_);
        enet_host_destroy(host_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    void Service() {
        ENetEvent event;
        // A timeout of 0 returns at once when nothing is waiting, and the loop drains what has
        // arrived. A received packet belongs to the caller, so it is destroyed here, after it has
        // been decoded.
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                std::string error;
                received.push_back(
                    P::DecodeServerMessage({event.packet->data, event.packet->dataLength}, error));
                enet_packet_destroy(event.packet);
            }
        }
    }
    template <class M>
    void Send(const M& message) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(P::Encode(message, bytes));
        // ENet copies the bytes into the packet, so the local vector may go away on return. The
        // flush sends it now instead of at the next Service().
        enet_peer_send(peer_, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    template <class M>
    int Count() const {
        int n = 0;
        for (const auto& m : received) {
            n += std::holds_alternative<M>(m) ? 1 : 0;
        }
        return n;
    }
    bool connected = false;
    std::vector<P::ServerMessage> received;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

TEST_F(FleetTest, HostileRedirectMessagesAreRefused) {
    Node& a = AddNode("alpha");
    AddNode("beta");
    ASSERT_TRUE(FleetShows(0));
    RawPeer raw(a.loop->port());
    ASSERT_TRUE(Pump([&] {
        raw.Service();
        return raw.connected;
    }));
    raw.Send(P::Hello{P::kVersion, "volteka", "raw", ""});
    ASSERT_TRUE(Pump([&] {
        raw.Service();
        return raw.Count<P::Welcome>() == 1;
    }));
    // Taken after the handshake, so that the one message sent next accounts for the whole
    // difference.
    const std::uint64_t malformed = a.loop->server().metrics().droppedMalformed;
    // A redirect is the server's to send: from a client it is no message at all.
    raw.Send(P::Redirect{P::Operation::JoinRoom, "beta", "alpha", "127.0.0.1", 1});
    ASSERT_TRUE(Pump([&] {
        raw.Service();
        return a.loop->server().metrics().droppedMalformed == malformed + 1;
    }));
    // Markers naming a server that is not in the fleet, or another server as this one.
    struct Case {
        P::Redirected marker;
        const char* why;
    };
    int errors = 0;
    for (const Case& c :
         {Case{{"mallory", "alpha"}, "unknown sender"},
          Case{{"beta", "beta"}, "meant for another server"},
          Case{{"alpha", "alpha"}, "from itself"}, Case{{"", "alpha"}, "empty id"}}) {
        raw.Send(c.marker);
        ASSERT_TRUE(Pump([&] {
            raw.Service();
            // received is not cleared between cases, so the total is compared: the third case,
            // entered with errors at 2, waits for 3. Each marker must therefore draw an answer of
            // its own.
            return raw.Count<P::ErrorInfo>() == errors + 1;
        })) << c.why;
        ++errors;
    }
    EXPECT_EQ(a.agent->counters().redirectsRefused, 4u);
    // A refused marker leaves the session routed as any other: still fleet-wide.
    EXPECT_EQ(a.loop->server().sessionCount(), 1);
}

// Uses no fixture and no Redis: the server was given no agent, so a well-formed marker has no
// fleet it could be checked against and must be answered with an error.
TEST(FleetAloneTest, AServerOutsideAFleetRefusesTheMarker) {
    Testing::LoopbackServer loop;
    RawPeer raw(loop.port());
    // The list of clients is empty because the raw peer is not a Net::Client; the condition
    // services it on each round instead.
    ASSERT_TRUE(loop.PumpUntil({}, [&] {
        raw.Service();
        return raw.connected;
    }));
    raw.Send(P::Hello{P::kVersion, "volteka", "raw", ""});
    // Follows the Hello without waiting for the Welcome. Both are reliable and on the same
    // channel, so ENet delivers them in this order.
    raw.Send(P::Redirected{"alpha", "beta"});
    ASSERT_TRUE(loop.PumpUntil({}, [&] {
        raw.Service();
        return raw.Count<P::ErrorInfo>() == 1;
    }));
}

}  // namespace
