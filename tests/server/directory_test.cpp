// The room directory against a real redis-server: registration and expiry, rooms published and
// removed, a process that stops beating, Redis lost and back, and values that do not decode.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "RedisFixture.h"
#include "server/fleet/Directory.h"

namespace {

using namespace Server::Fleet;

// The HTTP port is derived from the UDP port, so a server made with 7002 must be read back with
// 7003. The sum is an int, hence the cast.
ServerRecord MakeServer(const std::string& id, std::uint16_t port) {
    ServerRecord r;
    r.id = id;
    r.udpHost = "127.0.0.1";
    r.udpPort = port;
    r.httpHost = "127.0.0.1";
    r.httpPort = static_cast<std::uint16_t>(port + 1);
    r.maxRooms = 1000;
    r.maxClients = 1024;
    return r;
}

// Only the name and player count vary, so a test can build the same record again and compare it
// with what came back from Redis. The properties cover a byte and a string, and the creation time
// is too large for 32 bits, so a narrowed field would show.
RoomRecord MakeRoom(const std::string& name, int players) {
    RoomRecord r;
    r.name = name;
    r.lobby = {"classic", Net::LobbyType::Default};
    r.gameMode = 2;
    r.lobbyProperties.Set("GMod", Net::PropertyValue(static_cast<std::uint8_t>(2)));
    r.lobbyProperties.Set("map", Net::PropertyValue(std::string("fifty")));
    r.players = players;
    r.places = players;
    r.maxPlayers = 16;
    r.createdMs = 1'700'000'000'000;
    return r;
}

// Waits (generously) for an expiry the directory promises within its time-to-live.
bool Eventually(const std::function<bool()>& done, double seconds = 8) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // The condition is tried at least once, and again every 25 ms. It may act as well as look:
    // tests send heartbeats from inside it to keep one server alive while another expires.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// Gives an empty list both for an unknown server and for one without rooms; tests that care about
// the difference also ask Find.
std::vector<std::string> RoomNames(const FleetSnapshot& s, const std::string& server) {
    std::vector<std::string> names;
    if (const auto* e = s.Find(server)) {
        for (const auto& r : e->rooms) {
            names.push_back(r.name);
        }
    }
    return names;
}

// Each test gets a fixture of its own and with it its own Redis process, which it can stop and
// restart without disturbing other tests.
class DirectoryTest : public ::testing::Test {
protected:
    Testing::RedisProcess redis;
};

TEST_F(DirectoryTest, CommandsTakeArgumentsAsDataAndFailWithinTheirTimeouts) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    // Bytes that would be commands of their own if the command were built as text.
    const std::string hostile = "a b\r\n*1\r\n$8\r\nFLUSHALL\r\n\"'; DEL x";
    // A witness for the hostile text, which ends in DEL x: if any of it ran as a command, this key
    // could be gone by the GET below.
    ASSERT_TRUE(c.Command({"SET", "x", "kept"}));
    auto set = c.Command({"SET", hostile, hostile});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->text, "OK");
    auto got = c.Command({"GET", hostile});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, hostile);
    EXPECT_EQ(c.Command({"GET", "x"})->text, "kept");
    // An error reply is still a reply. An empty result is kept for the case where no answer came,
    // as after the stop below.
    EXPECT_TRUE(c.Command({"NOSUCHCOMMAND"})->IsError());

    // Nothing listens: the connection says so instead of hanging.
    redis.Stop();
    EXPECT_FALSE(c.Command({"PING"}));
    EXPECT_FALSE(c.connected());
    EXPECT_FALSE(c.error().empty());
    // Back on the same port: the next command reconnects.
    ASSERT_TRUE(redis.Start(true));
    auto pong = c.Command({"PING"});
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->text, "PONG");
}

TEST_F(DirectoryTest, ServersRegisterAndExpireWithoutHeartbeats) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    // The prefix starts every key this directory writes, such as t:servers, and 400 ms is the
    // time-to-live, short enough to watch an expiry.
    Directory d(c, "t:", 400);
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {}));
    ASSERT_TRUE(d.Heartbeat(MakeServer("beta", 7002), {}));
    auto s = d.Read();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->servers.size(), 2u);
    ASSERT_NE(s->Find("alpha"), nullptr);
    EXPECT_EQ(s->Find("alpha")->server.udpPort, 7000);
    EXPECT_EQ(s->Find("beta")->server.httpPort, 7003);

    // Beta keeps beating, alpha stops: alpha leaves, and the index forgets it.
    EXPECT_TRUE(Eventually([&] {
        // Polling every 25 ms renews beta many times within its 400 ms, while nothing renews
        // alpha.
        d.Heartbeat(MakeServer("beta", 7002), {});
        auto now = d.Read();
        return now && now->Find("alpha") == nullptr && now->Find("beta") != nullptr;
    }));
    // Find returning null could just mean that alpha's record had expired; the size of the sorted
    // set shows that its index entry went too.
    EXPECT_EQ(c.Command({"ZCARD", "t:servers"})->integer, 1);
    // Every key the directory wrote expires.
    for (const char* key : {"t:server:beta", "t:servers"}) {
        // PTTL answers -1 for a key without expiry and -2 for a missing key, so a positive value
        // proves both that it exists and that it will end.
        EXPECT_GT(c.Command({"PTTL", key})->integer, 0) << key;
    }
}

TEST_F(DirectoryTest, RoomsArePublishedUpdatedAndRemoved) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    // Five seconds is long beside the steps of this test, so what disappears does so by removal
    // and not by expiry.
    Directory d(c, "t:", 5000);
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {}));
    // The second argument holds the rooms to write, the third the names to remove.
    ASSERT_TRUE(d.Publish("alpha", {MakeRoom("r1", 3), MakeRoom("r2", 5)}, {}));
    auto s = d.Read();
    ASSERT_TRUE(s);
    const auto* alpha = s->Find("alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->rooms.size(), 2u);
    // The order of rooms in a snapshot is not relied on, so r1 is picked by name.
    const RoomRecord& r1 = alpha->rooms[0].name == "r1" ? alpha->rooms[0] : alpha->rooms[1];
    const RoomRecord expected = MakeRoom("r1", 3);
    EXPECT_EQ(r1.lobby, expected.lobby);
    EXPECT_EQ(r1.gameMode, expected.gameMode);
    EXPECT_EQ(r1.lobbyProperties, expected.lobbyProperties);
    EXPECT_EQ(r1.players, 3);
    EXPECT_EQ(r1.maxPlayers, 16);
    EXPECT_EQ(d.OwnerOf("r1").serverId, "alpha");

    RoomRecord fuller = MakeRoom("r1", 9);
    fuller.isOpen = false;
    // Publishing a known name replaces its record, and r2 is removed in the same call.
    ASSERT_TRUE(d.Publish("alpha", {fuller}, {"r2"}));
    s = d.Read();
    ASSERT_EQ(RoomNames(*s, "alpha"), std::vector<std::string>{"r1"});
    EXPECT_EQ(s->Find("alpha")->rooms[0].players, 9);
    EXPECT_FALSE(s->Find("alpha")->rooms[0].isOpen);
    const auto gone = d.OwnerOf("r2");
    // A successful lookup with an empty id means that nobody owns the name, which is different
    // from a lookup that failed.
    EXPECT_TRUE(gone.ok);
    EXPECT_TRUE(gone.serverId.empty());

    // A name is one server's: another cannot publish or claim it, and cannot release it.
    ASSERT_TRUE(d.Heartbeat(MakeServer("beta", 7002), {}));
    std::vector<std::string> taken;
    // A name held by another server does not fail the whole call: b1 is published, and r1 is
    // reported back in taken.
    ASSERT_TRUE(d.Publish("beta", {MakeRoom("r1", 1), MakeRoom("b1", 1)}, {}, &taken));
    EXPECT_EQ(taken, std::vector<std::string>{"r1"});
    EXPECT_EQ(d.ClaimName("r1", "beta"), Directory::Claim::Taken);
    EXPECT_EQ(d.ClaimName("fresh", "beta"), Directory::Claim::Claimed);
    // The call succeeds, but removing a name beta does not own leaves alpha's ownership untouched.
    ASSERT_TRUE(d.Publish("beta", {}, {"r1"}));
    EXPECT_EQ(d.OwnerOf("r1").serverId, "alpha");
    s = d.Read();
    // The claimed name "fresh" is not listed: a claim reserves a name without publishing a room.
    EXPECT_EQ(RoomNames(*s, "beta"), std::vector<std::string>{"b1"});

    // Leaving takes effect at once, with no wait for the time-to-live.
    ASSERT_TRUE(d.Leave("alpha", {"r1"}));
    s = d.Read();
    EXPECT_EQ(s->Find("alpha"), nullptr);
    EXPECT_TRUE(d.OwnerOf("r1").serverId.empty());
}

TEST_F(DirectoryTest, AProcessThatStopsBeatingTakesItsRoomsWithItWithinTheTtl) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    Directory d(c, "t:", 500);
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {}));
    ASSERT_TRUE(d.Publish("alpha", {MakeRoom("a1", 2), MakeRoom("a2", 4)}, {}));
    // The heartbeat carries the names of the rooms the server still holds. Alpha sends one such
    // beat and then falls silent.
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {"a1", "a2"}));
    ASSERT_TRUE(d.Heartbeat(MakeServer("beta", 7002), {}));
    ASSERT_TRUE(d.Publish("beta", {MakeRoom("b1", 1)}, {}));
    EXPECT_EQ(d.Read()->servers.size(), 2u);

    // Alpha is gone (as after kill -9); beta beats on.
    ASSERT_TRUE(Eventually([&] {
        // Beta names b1 in each beat, and b1 must still have its owner at the end, long after
        // alpha's names have run out.
        d.Heartbeat(MakeServer("beta", 7002), {"b1"});
        auto s = d.Read();
        return s && s->Find("alpha") == nullptr && RoomNames(*s, "beta").size() == 1;
    }));
    // Awaited separately, because nothing here requires the names to expire at the same moment as
    // the server's record.
    EXPECT_TRUE(Eventually(
        [&] { return d.OwnerOf("a1").serverId.empty() && d.OwnerOf("a2").serverId.empty(); }));
    // Asks Redis directly, since a snapshot without alpha would look the same if its hash of rooms
    // had been left behind.
    EXPECT_EQ(c.Command({"EXISTS", "t:rooms:alpha"})->integer, 0);
    EXPECT_EQ(d.OwnerOf("b1").serverId, "beta");
}

TEST_F(DirectoryTest, AfterRedisRestartsTheHeartbeatSaysTheRoomsMustBePublishedAgain) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    Directory d(c, "t:", 5000);
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {}));
    ASSERT_TRUE(d.Publish("alpha", {MakeRoom("a1", 2)}, {}));
    // Starts as true, so the check below passes only if the heartbeat really writes false.
    bool lost = true;
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {"a1"}, &lost));
    EXPECT_FALSE(lost);

    redis.Stop();
    // With Redis down, both the heartbeat and the read report failure.
    EXPECT_FALSE(d.Heartbeat(MakeServer("alpha", 7000), {"a1"}));
    EXPECT_FALSE(d.Read());
    ASSERT_TRUE(redis.Start(true));
    // The heartbeat itself succeeds and registers alpha again, but the room it names is no longer
    // in Redis. The flag tells the caller to publish its rooms once more.
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {"a1"}, &lost));
    EXPECT_TRUE(lost);
    ASSERT_TRUE(d.Publish("alpha", {MakeRoom("a1", 2)}, {}));
    auto s = d.Read();
    ASSERT_TRUE(s);
    EXPECT_EQ(RoomNames(*s, "alpha"), std::vector<std::string>{"a1"});
}

TEST_F(DirectoryTest, EntriesThatDoNotDecodeAreSkippedAndNamed) {
    VOLTEKA_REQUIRE_REDIS(redis);
    RedisConnection c(redis.Endpoint());
    Directory d(c, "t:", 5000);
    ASSERT_TRUE(d.Heartbeat(MakeServer("alpha", 7000), {}));
    ASSERT_TRUE(d.Publish("alpha", {MakeRoom("good", 2)}, {}));
    // Written past the directory, straight into alpha's hash: valid JSON, but the lobby is a
    // number and the other fields are absent.
    ASSERT_TRUE(c.Command({"HSET", "t:rooms:alpha", "bad", "{\"lobby\": 3}"}));
    ASSERT_TRUE(
        c.Command({"HSET", "t:rooms:alpha", "ctl\x01name", EncodeRoomRecord(MakeRoom("x", 1))}));
    // A record stored under another server's id is not believed.
    ASSERT_TRUE(c.Command({"SET", "t:server:mallory", EncodeServerRecord(MakeServer("alpha", 9))}));
    // Listed in the index so that Read comes across the record; its key says mallory while its
    // content says alpha.
    ASSERT_TRUE(c.Command({"ZADD", "t:servers", "1", "mallory"}));
    std::vector<std::string> problems;
    auto s = d.Read(&problems);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->servers.size(), 1u);
    EXPECT_EQ(RoomNames(*s, "alpha"), std::vector<std::string>{"good"});
    // One for the malformed room, one for the control character in a room name and one for the
    // server whose id does not match. The good room beside them is still returned.
    EXPECT_EQ(problems.size(), 3u);
}

// Exercises encoding and decoding alone, so it needs no Redis. The name of a room is passed in
// separately, as it is the hash field and not part of the value.
TEST(DirectoryRecordsTest, RoundTripAndRefusals) {
    const RoomRecord room = MakeRoom("r", 4);
    std::string error;
    auto back = DecodeRoomRecord("r", EncodeRoomRecord(room), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->lobbyProperties, room.lobbyProperties);
    EXPECT_EQ(back->createdMs, room.createdMs);
    const ServerRecord server = MakeServer("s-1", 6520);
    auto sback = DecodeServerRecord(EncodeServerRecord(server), error);
    ASSERT_TRUE(sback) << error;
    EXPECT_EQ(sback->udpHost, "127.0.0.1");

    const std::string good = EncodeServerRecord(server);
    struct Case {
        std::string text;
        const char* why;
    };
    // The three long records are complete apart from one bad field each: a space in the id, shell
    // characters in the host, a port above 65535. The last case is a good record without its
    // closing brace.
    for (const Case& c : {
             Case{"", "empty"},
             Case{"[1]", "not an object"},
             Case{"{\"id\": \"a b\", \"udpHost\": \"h\", \"udpPort\": 1, \"httpHost\": \"h\", "
                  "\"httpPort\": 2, \"players\": 0, \"sessions\": 0, \"rooms\": 0, "
                  "\"maxRooms\": 0, \"maxClients\": 0, \"loopBusy\": 0}",
                  "bad id"},
             Case{"{\"id\": \"a\", \"udpHost\": \"h;rm -rf\", \"udpPort\": 1, \"httpHost\": \"h\", "
                  "\"httpPort\": 2, \"players\": 0, \"sessions\": 0, \"rooms\": 0, "
                  "\"maxRooms\": 0, \"maxClients\": 0, \"loopBusy\": 0}",
                  "bad host"},
             Case{"{\"id\": \"a\", \"udpHost\": \"h\", \"udpPort\": 70000, \"httpHost\": \"h\", "
                  "\"httpPort\": 2, \"players\": 0, \"sessions\": 0, \"rooms\": 0, "
                  "\"maxRooms\": 0, \"maxClients\": 0, \"loopBusy\": 0}",
                  "port out of range"},
             Case{good.substr(0, good.size() - 1), "truncated"},
         }) {
        EXPECT_FALSE(DecodeServerRecord(c.text, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
    std::string roomText = EncodeRoomRecord(room);
    // The text searched for is 14 characters long, so this is the position of the first hex digit
    // of the encoded properties.
    const auto at = roomText.find("\"properties\":\"") + 14;
    std::string badHex = roomText;
    badHex[at] = 'Z';
    std::string shortTable = roomText;
    // Removing two digits takes away one whole byte: what remains is still valid hex, but the
    // table it encodes is short.
    shortTable.erase(at, 2);
    for (const Case& c :
         {Case{badHex, "not hex"}, Case{shortTable, "truncated table"}, Case{"{}", "no fields"}}) {
        EXPECT_FALSE(DecodeRoomRecord("r", c.text, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
    // The text decodes under the name r, so here it is the name that is refused: empty, or 65
    // characters long.
    EXPECT_FALSE(DecodeRoomRecord("", roomText, error));
    EXPECT_FALSE(DecodeRoomRecord(std::string(65, 'a'), roomText, error));
}

}  // namespace
