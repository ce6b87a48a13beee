/*
 * Drives client peers against a running room server and checks which room each one lands in, or
 * which failure code it gets. A request such as JoinRandomRoom returns at once, and its outcome
 * shows only while Pump runs the loop, so the tests wait on a condition before they read any
 * state. The fixture keeps its peers in `peers` in the order they were made, and each peer's
 * recorder holds callbacks as text lines and failures as codes. The later tests restart the server
 * with tight limits and cover the request that joins a fitting room or creates one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ServerFixture.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

class MatchmakingTest : public ServerTest {};

TEST_F(MatchmakingTest, ServerNamesRoomsUnguessablyWhenNoNameIsGiven) {
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        Peer& p = Create("host" + std::to_string(i));
        // Base64 carries 6 bits a character, so 128 bits need 128 / 6 = 21.3, rounded up to 22
        // characters when no padding is added.
        const std::string& name = p.client.currentRoom()->name();
        // 128 random bits as unpadded URL-safe base64.
        EXPECT_EQ(name.size(), 22u);
        // npos means that no character lies outside the URL-safe alphabet; a '+', '/' or '=' would
        // give its index instead and fail here.
        EXPECT_EQ(name.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << name;
        // The set drops duplicates, so three entries at the end prove that the three names differ.
        names.insert(name);
        EXPECT_TRUE(p.rec.Saw("OnCreatedRoom"));
        EXPECT_TRUE(p.rec.Saw("OnJoinedRoom"));
    }
    EXPECT_EQ(names.size(), 3u);
}

// Actor numbers follow the order of entry and start at 1, and the creator is the master.
TEST_F(MatchmakingTest, JoinByNameGivesNextActorAndTellsTheOthers) {
    Peer& host = Create("Ann", "arena");
    Peer& guest = Join("Bob", "arena");
    ASSERT_TRUE(AllSee(2));

    EXPECT_EQ(host.client.localPlayer()->actorNumber(), 1);
    EXPECT_EQ(guest.client.localPlayer()->actorNumber(), 2);
    EXPECT_TRUE(host.client.isMasterClient());
    EXPECT_FALSE(guest.client.isMasterClient());
    EXPECT_FALSE(guest.rec.Saw("OnCreatedRoom"));
    // The guest being in the room does not mean that the host has heard of it, so the host's own
    // notice is waited for before its player list is read.
    ASSERT_TRUE(Pump([&] { return host.rec.Saw("OnPlayerEntered #2"); }));
    const Net::RoomPlayer* seen = host.client.currentRoom()->GetPlayer(2);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->nickname(), "Bob");
    EXPECT_FALSE(seen->isLocal());
    EXPECT_EQ(guest.client.currentRoom()->GetPlayer(1)->nickname(), "Ann");
}

// The emptier room is made first and holds one player against two, so a choice by age alone would
// pick the wrong one. The seeker is then the third to enter "fuller", hence actor 3.
TEST_F(MatchmakingTest, JoinRandomFillsTheFullestOpenRoom) {
    Create("a1", "emptier");
    Create("b1", "fuller");
    Join("b2", "fuller");
    Peer& seeker = Connect("seeker");
    // No property filter, no demand on the room size, and no lobby named.
    ASSERT_TRUE(
        seeker.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(Pump([&] { return seeker.client.inRoom(); }));
    EXPECT_EQ(seeker.client.currentRoom()->name(), "fuller");
    EXPECT_EQ(seeker.client.localPlayer()->actorNumber(), 3);
}

TEST_F(MatchmakingTest, JoinRandomWithNoRoomFailsWithNoMatch) {
    Peer& seeker = Connect("seeker");
    ASSERT_TRUE(
        seeker.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    // The request itself was accepted; that nothing matched is learned only from the failure
    // callback.
    ASSERT_TRUE(Pump([&] { return !seeker.rec.failureCodes.empty(); }));
    EXPECT_TRUE(
        seeker.rec.Saw("OnJoinRandomRoomFailed " + std::to_string(Net::FailureCode::NoMatchFound)));
    EXPECT_FALSE(seeker.client.inRoom());
    // Back to a state where the next request is possible.
    EXPECT_TRUE(seeker.client.isConnectedAndReady());
}

// What the seeker asks for against a room that lists "GMod" (byte 1) for the lobby and also holds
// an unlisted "MpSz".
struct ExpectCase {
    const char* name;
    Net::PropertyTable expected;
    // 0 makes no demand. Otherwise it must equal the room's own limit: 4 matches the listed room
    // and 8 does not.
    std::uint8_t expectedMaxPlayers;
    // Without a value, a seeker that has joined no lobby searches the default one, where the
    // listed room is not found.
    std::optional<Net::LobbyDescriptor> lobby;
    bool matches;
};

class ExpectedPropertiesTest : public ServerTest,
                               public ::testing::WithParamInterface<ExpectCase> {};

// The room is the same for every case and only the seeker's request changes, so each refusal comes
// from the one point in which that request differs.
TEST_P(ExpectedPropertiesTest, MatchesOnlyLobbyVisibleEqualValues) {
    const ExpectCase& c = GetParam();
    Net::RoomCreationOptions options;
    options.maxPlayers = 4;
    options.roomProperties.Set("GMod", std::uint8_t{1});
    // The unlisted-key case asks for this very value, so only the missing entry in the lobby keys
    // can make it fail.
    options.roomProperties.Set("MpSz", 20);
    options.lobbyPropertyKeys = {"GMod"};
    Create("host", "listed", options, Net::LobbyDescriptor{"LobbyLinux", Net::LobbyType::SqlLobby});

    Peer& seeker = Connect("seeker");
    ASSERT_TRUE(seeker.client.JoinRandomRoom(&c.expected, c.expectedMaxPlayers,
                                             Net::MatchmakingMode::FillRoom, c.lobby));
    // Waiting for either outcome lets a case with the wrong result end at once and fail on the
    // check below, rather than wait for an event that never comes.
    ASSERT_TRUE(Pump([&] { return seeker.client.inRoom() || !seeker.rec.failureCodes.empty(); }));
    EXPECT_EQ(seeker.client.inRoom(), c.matches) << c.name;
}

// A lobby is told apart by name and type together: the case that keeps this name but changes the
// type must find nothing.
const Net::LobbyDescriptor kLobby{"LobbyLinux", Net::LobbyType::SqlLobby};

// The type of a value counts as well as its number: the room holds a byte 1, so an expected int 1
// does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpectedPropertiesTest,
    ::testing::Values(
        ExpectCase{"equal listed value", {{"GMod", std::uint8_t{1}}}, 0, kLobby, true},
        ExpectCase{"no expectations", {}, 0, kLobby, true},
        ExpectCase{"same max players", {}, 4, kLobby, true},
        ExpectCase{"other value", {{"GMod", std::uint8_t{2}}}, 0, kLobby, false},
        ExpectCase{"same number as int", {{"GMod", 1}}, 0, kLobby, false},
        ExpectCase{"unlisted key", {{"MpSz", 20}}, 0, kLobby, false},
        ExpectCase{"other max players", {}, 8, kLobby, false},
        ExpectCase{"other lobby type",
                   {},
                   0,
                   Net::LobbyDescriptor{"LobbyLinux", Net::LobbyType::Default},
                   false},
        ExpectCase{"default lobby", {}, 0, std::nullopt, false}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter's test name, so
        // "no expectations" becomes "no_expectations". Two cases must not end up with the same
        // name after this.
        std::string n = info.param.name;
        for (char& ch : n) {
            // The cast is needed because isalnum is undefined for a negative char.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return n;
    });

// Each way to be refused has its own code, and a refused client stays connected and can ask again.
TEST_F(MatchmakingTest, RefusedJoinsReportTheirCodes) {
    Net::RoomCreationOptions two;
    two.maxPlayers = 2;
    // Two places, taken by the host and by the next peer, so a third join finds the room full.
    Peer& host = Create("host", "small", two);
    Join("second", "small");
    Create("closer", "closed");
    Peer& closer = *peers.back();
    ASSERT_TRUE(closer.client.SetRoomOpen(false));
    // The flag must have come back to the closer before anyone tries the room, or the join could
    // arrive while it is still open.
    ASSERT_TRUE(Pump([&] { return !closer.client.currentRoom()->isOpen(); }));
    (void)host;

    struct Case {
        const char* room;
        std::int16_t code;
    };
    for (const Case& c :
         {Case{"small", Net::FailureCode::RoomFull}, Case{"closed", Net::FailureCode::RoomClosed},
          Case{"nowhere", Net::FailureCode::RoomNotFound}}) {
        // A new peer for each case keeps its list of failures empty, so the first code belongs to
        // this request.
        Peer& p = Connect(std::string("try-") + c.room);
        ASSERT_TRUE(p.client.JoinRoom(c.room));
        ASSERT_TRUE(Pump([&] { return !p.rec.failureCodes.empty(); })) << c.room;
        EXPECT_EQ(p.rec.failureCodes.front(), c.code) << c.room;
        EXPECT_TRUE(p.client.isConnectedAndReady());
    }

    Peer& dup = Connect("dup");
    // Creating fails on the name alone. The room being full plays no part, as the code is the one
    // for a taken name.
    ASSERT_TRUE(dup.client.CreateRoom("small", {}, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !dup.rec.failureCodes.empty(); }));
    EXPECT_TRUE(
        dup.rec.Saw("OnCreateRoomFailed " + std::to_string(Net::FailureCode::RoomNameTaken)));

    Peer& greedy = Connect("greedy");
    Net::RoomCreationOptions huge;
    // 200 players is more than the server accepts for a room, so the options are refused before
    // any room is made.
    huge.maxPlayers = 200;
    ASSERT_TRUE(greedy.client.CreateRoom("", huge, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !greedy.rec.failureCodes.empty(); }));
    EXPECT_EQ(greedy.rec.failureCodes.front(), Net::FailureCode::InvalidOptions);
}

// Hiding a room takes it out of random matching but leaves it open to those who know its name.
TEST_F(MatchmakingTest, HiddenRoomsAreJoinableOnlyByName) {
    Net::RoomCreationOptions hidden;
    hidden.isVisible = false;
    Create("host", "secret", hidden);

    Peer& seeker = Connect("seeker");
    ASSERT_TRUE(
        seeker.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !seeker.rec.failureCodes.empty(); }));
    EXPECT_FALSE(seeker.client.inRoom());

    // The same peer asks again after its failure, which also shows that a failed match does not
    // block the next request.
    ASSERT_TRUE(seeker.client.JoinRoom("secret"));
    ASSERT_TRUE(Pump([&] { return seeker.client.inRoom(); }));
}

// A room made hidden and closed, then opened with two flag requests in one frame: the second
// must not undo the first before the server's echo arrives.
TEST_F(MatchmakingTest, OpeningAHiddenClosedRoomInOneFrameLetsMatchmakingFindIt) {
    Net::RoomCreationOptions shut;
    shut.isVisible = false;
    shut.isOpen = false;
    Peer& host = Create("host", "later", shut);
    ASSERT_TRUE(host.client.SetRoomVisible(true));
    ASSERT_TRUE(host.client.SetRoomOpen(true));
    // If the second request sent the old hidden flag along with the new open one, the room would
    // end up open but hidden and this wait would never be met.
    ASSERT_TRUE(Pump([&] {
        const Net::Room* room = host.client.currentRoom();
        return room->isOpen() && room->isVisible();
    }));

    Peer& seeker = Connect("seeker");
    ASSERT_TRUE(
        seeker.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(Pump([&] { return seeker.client.inRoom() || !seeker.rec.failureCodes.empty(); }));
    ASSERT_TRUE(seeker.client.inRoom());
    EXPECT_EQ(seeker.client.currentRoom()->name(), "later");
}

// The list shows the rooms of the joined lobby only, each with no more than the properties its
// creator chose to list.
TEST_F(MatchmakingTest, LobbyListsItsVisibleRoomsWithListedPropertiesOnly) {
    Net::RoomCreationOptions options;
    options.roomProperties.Set("GMod", std::uint8_t{3});
    options.roomProperties.Set("Hidden", 1);
    options.lobbyPropertyKeys = {"GMod"};
    const Net::LobbyDescriptor lobby{"L", Net::LobbyType::SqlLobby};
    Create("host", "listed", options, lobby);
    // Made without a lobby, so it must not appear in the browser's list; the size of 1 below
    // depends on that.
    Create("other", "elsewhere");

    Peer& browser = Connect("browser");
    ASSERT_TRUE(browser.client.JoinLobby(lobby));
    ASSERT_TRUE(Pump([&] { return browser.rec.Saw("OnRoomListUpdate 1"); }));
    EXPECT_TRUE(browser.client.inLobby());
    ASSERT_EQ(browser.rec.roomList.size(), 1u);
    EXPECT_EQ(browser.rec.roomList[0].name, "listed");
    EXPECT_EQ(browser.rec.roomList[0].playerCount, 1);
    EXPECT_TRUE(browser.rec.roomList[0].customProperties.Contains("GMod"));
    EXPECT_FALSE(browser.rec.roomList[0].customProperties.Contains("Hidden"));

    // Joining random from the lobby uses it.
    ASSERT_TRUE(
        browser.client.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(Pump([&] { return browser.client.inRoom(); }));
    // No lobby was named in the request, yet the room of the joined lobby was found and not
    // "elsewhere", which lies outside it.
    EXPECT_EQ(browser.client.currentRoom()->name(), "listed");
}

TEST_F(MatchmakingTest, LeavingAndRejoiningAnotherRoomWorksOnOneConnection) {
    Create("host", "one");
    Create("host2", "two");
    Peer& mover = Join("mover", "one");
    ASSERT_TRUE(mover.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] { return mover.rec.Saw("OnLeftRoom"); }));
    // Outside a room the local player has no number, which reads as -1.
    EXPECT_EQ(mover.client.localPlayer()->actorNumber(), -1);
    EXPECT_TRUE(mover.client.isConnectedAndReady());
    ASSERT_TRUE(mover.client.JoinRoom("two"));
    ASSERT_TRUE(Pump([&] { return mover.client.inRoom(); }));
    EXPECT_EQ(mover.client.currentRoom()->name(), "two");
    // The first peer is the host of "one", where the mover was actor 2. It hears of the leaving by
    // its own event, which may come after the mover has already entered "two".
    ASSERT_TRUE(Pump([&] { return peers[0]->rec.Saw("OnPlayerLeft #2"); }));
}

}  // namespace

namespace {

TEST_F(MatchmakingTest, TheServerCapsItsRoomCount) {
    Server::ServerConfig config;
    config.limits.maxRooms = 1;
    // The limit belongs to the server's start, so it is set before any peer connects.
    Restart(config);
    Create("first");
    Peer& second = Connect("second");
    ASSERT_TRUE(second.client.CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(Pump([&] { return !second.rec.failureCodes.empty(); }));
    EXPECT_EQ(second.rec.failureCodes.front(), Net::FailureCode::TooManyRooms);
    // The refused creation leaves no room behind, so the count stays at the limit of 1.
    EXPECT_EQ(loop->server().roomCount(), 1);
}

}  // namespace

namespace {

// Quick play: join as join-random does or create when nothing fits, as one request.
class JoinOrCreateTest : public ServerTest {
protected:
    static constexpr std::uint8_t kMode = 1;
    const Net::LobbyDescriptor lobby{"LobbyLinux", Net::LobbyType::SqlLobby};

    // What the game's quick play sends: its mode as the filter and in the room it would create.
    bool Request(Peer& p, const std::string& roomName = "", std::uint8_t maxPlayers = 4,
                 std::uint8_t mode = kMode) {
        // The same mode is used as the filter and as a listed property of the new room. Without
        // the listing, the next player asking for that mode could not match the room and would
        // create another.
        const Net::PropertyTable expected{{"GMod", mode}};
        Net::RoomCreationOptions options;
        options.maxPlayers = maxPlayers;
        options.roomProperties.Set("GMod", mode);
        options.lobbyPropertyKeys = {"GMod"};
        // The 0 means that joining makes no demand on the room size; maxPlayers applies only to a
        // room created by this request.
        return p.client.JoinRandomOrCreateRoom(&expected, 0, Net::MatchmakingMode::FillRoom, lobby,
                                               roomName, options, lobby);
    }
    // True on success or failure. Recorded failures are kept, so it suits only a peer's first
    // request.
    bool Answered(Peer& p) { return p.client.inRoom() || !p.rec.failureCodes.empty(); }
};

TEST_F(JoinOrCreateTest, PlayersAskingInTheSameTickEndUpTogether) {
    for (int i = 0; i < 8; ++i) {
        Connect("p" + std::to_string(i));
    }
    // Every request is on the wire before the server handles any of them.
    for (auto& p : peers) {
        // Service sends the request without running the server, so all eight wait there together.
        // Pumping inside this loop would let the first room exist before the others ask.
        ASSERT_TRUE(Request(*p));
        p->client.Service();
    }
    // Each client must itself see four players, so this also waits until the earlier members have
    // heard of the later ones.
    ASSERT_TRUE(Pump([&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& p) {
            return p->client.inRoom() && p->client.currentRoom()->playerCount() == 4;
        });
    }));
    std::map<std::string, int> members;
    int created = 0;
    for (auto& p : peers) {
        ++members[p->client.currentRoom()->name()];
        created += p->rec.Count("OnCreatedRoom");
        EXPECT_EQ(p->rec.Count("OnJoinedRoom"), 1);
    }
    EXPECT_EQ(members.size(), 2u);
    for (const auto& [name, count] : members) {
        EXPECT_EQ(count, 4) << name;
    }
    // Eight players at four to a room give two rooms, so exactly two peers hear of a creation
    // while all eight hear one join.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(loop->server().roomCount(), 2);
}

TEST_F(JoinOrCreateTest, TheCreatorHearsItCreatedAndJoinersThatTheyJoined) {
    Peer& first = Connect("first");
    ASSERT_TRUE(Request(first));
    ASSERT_TRUE(Pump([&] { return first.client.inRoom(); }));
    // The whole record is compared, so an extra callback or another order fails too: the creator
    // hears of the creation first and then of its own join.
    EXPECT_EQ(first.rec.lines, (std::vector<std::string>{"OnConnected", "OnConnectedToMaster",
                                                         "OnCreatedRoom", "OnJoinedRoom"}));
    const Net::Room& room = *first.client.currentRoom();
    EXPECT_EQ(room.name().size(), 22u);  // named by the server
    EXPECT_EQ(room.maxPlayers(), 4);
    EXPECT_EQ(room.lobby(), lobby);
    EXPECT_TRUE(first.client.isMasterClient());

    Peer& second = Connect("second");
    ASSERT_TRUE(Request(second));
    ASSERT_TRUE(Pump([&] { return second.client.inRoom(); }));
    EXPECT_FALSE(second.rec.Saw("OnCreatedRoom"));
    EXPECT_TRUE(second.rec.Saw("OnJoinedRoom"));
    EXPECT_EQ(second.client.currentRoom()->name(), room.name());
    EXPECT_EQ(second.client.localPlayer()->actorNumber(), 2);
    ASSERT_TRUE(Pump([&] { return first.rec.Saw("OnPlayerEntered #2"); }));
}

// One room fails on its mode and the other matches but has its single place taken, so the seeker
// must create a third.
TEST_F(JoinOrCreateTest, OnlyRoomsThatFitAreJoined) {
    Net::RoomCreationOptions otherMode;
    otherMode.roomProperties.Set("GMod", std::uint8_t{2});
    otherMode.lobbyPropertyKeys = {"GMod"};
    Create("elsewhere", "other-mode", otherMode, lobby);
    Net::RoomCreationOptions full;
    full.maxPlayers = 1;
    full.roomProperties.Set("GMod", kMode);
    full.lobbyPropertyKeys = {"GMod"};
    Create("alone", "full", full, lobby);

    Peer& seeker = Connect("seeker");
    ASSERT_TRUE(Request(seeker));
    ASSERT_TRUE(Pump([&] { return seeker.client.inRoom(); }));
    EXPECT_TRUE(seeker.rec.Saw("OnCreatedRoom"));
    EXPECT_EQ(loop->server().roomCount(), 3);
}

// A creation refused as CreateRoom would refuse it, as a failed creation; nothing is left over.
TEST_F(JoinOrCreateTest, RefusedCreationsKeepTheirCodes) {
    Server::ServerConfig config;
    // "taken" uses one of the two places, so the refusals below meet their own cause and not the
    // room limit.
    config.limits.maxRooms = 2;
    Restart(config);
    // Made without the mode property or the quick-play lobby, so no request below can join it by
    // matching.
    Create("named", "taken");
    struct Case {
        const char* name;
        std::string roomName;
        std::uint8_t maxPlayers;
        std::int16_t code;
    };
    const Case cases[] = {
        {"name in use", "taken", 4, Net::FailureCode::RoomNameTaken},
        {"too many players", "", 200, Net::FailureCode::InvalidOptions},
    };
    for (const Case& c : cases) {
        Peer& p = Connect(c.name);
        ASSERT_TRUE(Request(p, c.roomName, c.maxPlayers));
        ASSERT_TRUE(Pump([&] { return Answered(p); })) << c.name;
        EXPECT_TRUE(p.rec.Saw("OnCreateRoomFailed " + std::to_string(c.code))) << c.name;
        EXPECT_TRUE(p.client.isConnectedAndReady()) << c.name;
    }
    // Only "taken" is left: neither refused creation used up a place.
    EXPECT_EQ(loop->server().roomCount(), 1);

    Peer& fills = Connect("fills");
    // Nothing fits yet, so this creates the second room and brings the server to its limit.
    ASSERT_TRUE(Request(fills));
    ASSERT_TRUE(Pump([&] { return fills.client.inRoom(); }));
    // At the room limit a fitting room is still joined; only creating is refused.
    Peer& joins = Connect("joins");
    ASSERT_TRUE(Request(joins));
    ASSERT_TRUE(Pump([&] { return joins.client.inRoom(); }));
    EXPECT_EQ(joins.client.currentRoom()->name(), fills.client.currentRoom()->name());
    Peer& refused = Connect("refused");
    ASSERT_TRUE(Request(refused, "", 4, 3));  // another mode: fits no room
    ASSERT_TRUE(Pump([&] { return Answered(refused); }));
    // The whole list is compared, so the refusal must be reported once and with no other code
    // beside it.
    EXPECT_EQ(refused.rec.failureCodes, std::vector<std::int16_t>{Net::FailureCode::TooManyRooms});
    EXPECT_EQ(loop->server().roomCount(), 2);
}

}  // namespace
