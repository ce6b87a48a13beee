/*
 * Tests how a player gets its number in a room: it takes the lowest number that no earlier player
 * holds, and waits for earlier players without one until its patience runs out. The world's client
 * runs the component, while the other players are raw clients whose numbers the tests write by
 * hand. In the online tests the raw clients join before or after the world's client on purpose,
 * because join order decides who waits for whom. What they write arrives over the network, so it
 * is polled for before anything is concluded from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "network/NetworkPlayerNumbering.h"

namespace {

using GameKit::NetworkPlayerNumbering;

// Written out here instead of taken from the component, so a changed key would make these tests
// fail.
constexpr const char* kKey = "PlNb";

// Counts the property changes the world's client hears.
struct PropertyWatcher : Net::InRoomCallbacks {
    int updates = 0;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer&, const Net::PropertyTable&) override {
        ++updates;
    }
};

class NumberingTest : public Testing::NetworkWorldTest {
protected:
    void SetUp() override { client().AddCallbackTarget(&watcher); }
    void TearDown() override { client().RemoveCallbackTarget(&watcher); }

    NetworkPlayerNumbering& AddNumbering() {
        return world.CreateObject("Numbering").AddComponent<NetworkPlayerNumbering>();
    }

    // Gives none for a null player, a player without a number and one whose stored value is not a
    // byte.
    static std::optional<int> NumberOf(const Net::RoomPlayer* player) {
        return NetworkPlayerNumbering::GetPlayerNumber(player);
    }
    std::optional<int> LocalNumber() { return NumberOf(client().localPlayer()); }
    // Polls only while in a room, where reading never logs.
    bool LocalNumbered() {
        return StepUntil(
            [&] { return client().currentRoom() != nullptr && LocalNumber().has_value(); });
    }

    // What another player's own numbering would write.
    static void Write(Net::Client& raw, const Net::PropertyValue& value) {
        ASSERT_TRUE(raw.SetLocalPlayerProperties(Net::PropertyTable{{kKey, value}}));
    }
    // The cast to a byte matters: the same number stored as an int counts as no number.
    static void Claim(Net::Client& raw, int number) {
        Write(raw, Net::PropertyValue(static_cast<std::uint8_t>(number)));
    }

    // The world's view of a raw client's player.
    const Net::RoomPlayer* Seen(const Net::Client& raw) {
        const Net::Room* room = client().currentRoom();
        // Null while the world's client is outside a room or has not yet heard of that player.
        return room != nullptr ? room->GetPlayer(raw.localPlayer()->actorNumber()) : nullptr;
    }
    // Polling before the player is visible here passes null to the read, which logs an error and
    // counts as no number. Tests that compare the error log should not rely on this helper.
    bool SeenNumber(const Net::Client& raw, int number) {
        return StepUntil([&] { return NumberOf(Seen(raw)) == number; });
    }

    // A raw client that opens an online room and numbers itself 0.
    Net::Client& Host() {
        Net::Client& host = Other("host");
        EXPECT_TRUE(host.CreateRoom("", {}, std::nullopt));
        EXPECT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
        Claim(host, 0);
        return host;
    }
    // The guest is returned without a number; a test that wants one calls Claim() afterwards.
    Net::Client& Join(const Net::Client& host, const std::string& nickname) {
        Net::Client& guest = Other(nickname);
        EXPECT_TRUE(guest.JoinRoom(host.currentRoom()->name()));
        EXPECT_TRUE(PumpUntil([&] { return guest.currentRoom() != nullptr; }));
        return guest;
    }
    // Only waits for the connection, so the caller must have called Connect() first.
    void WorldJoins(const Net::Client& host) {
        ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
        ASSERT_TRUE(client().JoinRoom(host.currentRoom()->name()));
        ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    }
    void OfflineRoom() {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    }
    bool LoggedError(const std::string& message) {
        return log().Contains(Engine::LogType::Error, message);
    }

    PropertyWatcher watcher;
};

// The world's client joins after GetParam() players numbered 0, 1, ...; one more joins later.
class JoinOrderTest : public NumberingTest, public ::testing::WithParamInterface<int> {};

// With before = 2, the host holds 0 and p1 holds 1, so the world's client must end up with 2. With
// 0 it opens the room itself.
TEST_P(JoinOrderTest, TheNumberIsTheJoinPosition) {
    const int before = GetParam();
    StartServer();
    AddNumbering();
    ASSERT_TRUE(client().Connect(ServerSettings()));
    if (before == 0) {
        ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
        ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    } else {
        std::vector<Net::Client*> earlier{&Host()};
        for (int i = 1; i < before; ++i) {
            earlier.push_back(&Join(*earlier.front(), "p" + std::to_string(i)));
            Claim(*earlier.back(), i);
        }
        WorldJoins(*earlier.front());
        // Makes sure the earlier numbers have arrived here before our own is judged.
        for (int i = 0; i < before; ++i) {
            ASSERT_TRUE(SeenNumber(*earlier[i], i));
        }
    }
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), before);

    // A later player numbers itself after us; ours stays.
    Net::Client& later = Other("later");
    ASSERT_TRUE(later.JoinRoom(client().currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return Seen(later) != nullptr; }));
    Claim(later, before + 1);
    ASSERT_TRUE(SeenNumber(later, before + 1));
    // Our number must not move when someone joins and takes the next one.
    EXPECT_EQ(LocalNumber(), before);
}

INSTANTIATE_TEST_SUITE_P(Positions, JoinOrderTest, ::testing::Values(0, 1, 2));

// Numbers 0, 1 and 2 are given out, then the holder of 1 leaves. The newcomer fills that gap
// instead of taking 3.
TEST_F(NumberingTest, ANewcomerTakesTheNumberOfAPlayerWhoLeft) {
    StartServer();
    AddNumbering();
    Net::Client& host = Host();
    Net::Client& second = Join(host, "second");
    Claim(second, 1);
    Net::Client& third = Join(host, "third");
    Claim(third, 2);
    ASSERT_TRUE(second.LeaveRoom());
    // The host must have seen the departure before the world joins, or the number 1 might still
    // appear taken.
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom()->playerCount() == 2; }));

    ASSERT_TRUE(client().Connect(ServerSettings()));
    WorldJoins(host);
    ASSERT_TRUE(SeenNumber(third, 2));
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), 1);
    // The fourth to enter the room gets actor number 4, so actor numbers are not reused and the
    // player number cannot be derived from them.
    EXPECT_EQ(client().localPlayer()->actorNumber(), 4);
}

TEST_F(NumberingTest, ANewcomerWaitsForEveryEarlierPlayerToHaveANumber) {
    StartServer();
    AddNumbering();
    Net::Client& host = Host();
    Net::Client& unnumbered = Join(host, "unnumbered");
    ASSERT_TRUE(client().Connect(ServerSettings()));
    WorldJoins(host);
    ASSERT_TRUE(SeenNumber(host, 0));
    // Leaves time for a number to be taken too early; the check below expects none.
    Settle();
    EXPECT_EQ(LocalNumber(), std::nullopt);

    // Not the next position but the lowest number nobody before us holds.
    Claim(unnumbered, 2);
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), 1);
}

// A client that never numbers itself must not hold up everyone who joined after it.
TEST_F(NumberingTest, AnEarlierPlayerSilentPastThePatienceIsPassedOver) {
    StartServer();
    AddNumbering();
    Net::Client& host = Host();
    Join(host, "silent");
    ASSERT_TRUE(client().Connect(ServerSettings()));
    WorldJoins(host);
    ASSERT_TRUE(SeenNumber(host, 0));
    // Half of the 3 seconds named in the warning: at this point the newcomer must still be
    // waiting.
    Settle(NetworkPlayerNumbering::kPatienceSeconds / 2);
    EXPECT_EQ(LocalNumber(), std::nullopt);

    // Polling runs past the rest of the patience. With the silent player passed over, just 0 is
    // held, so the result is 1.
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), 1);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "has no number after 3 s; numbering without it"));
}

TEST_F(NumberingTest, AnEarlierPlayerWithAnIntInsteadOfAByteCountsAsUnnumbered) {
    StartServer();
    AddNumbering();
    Net::Client& host = Other("host");
    ASSERT_TRUE(host.CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    // The right number in the wrong type, so the host is present but unnumbered and the newcomer
    // has to wait.
    Write(host, Net::PropertyValue(std::int32_t{0}));
    ASSERT_TRUE(client().Connect(ServerSettings()));
    WorldJoins(host);
    ASSERT_TRUE(StepUntil([&] { return Seen(host) != nullptr; }));
    Settle();

    EXPECT_EQ(NumberOf(Seen(host)), std::nullopt);
    EXPECT_TRUE(LoggedError("NetworkPlayerNumbering::GetPlayerNumber: property not byte"));
    EXPECT_EQ(LocalNumber(), std::nullopt);

    // The same 0 sent as a byte ends the wait.
    Claim(host, 0);
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), 1);
}

TEST_F(NumberingTest, LeavingDropsTheNumberSoTheNextRoomNumbersAfresh) {
    StartServer();
    AddNumbering();
    Net::Client& host = Host();
    ASSERT_TRUE(client().Connect(ServerSettings()));
    WorldJoins(host);
    ASSERT_TRUE(LocalNumbered());
    ASSERT_EQ(LocalNumber(), 1);

    ASSERT_TRUE(client().LeaveRoom());
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() == nullptr; }));
    // After an online leave the client needs a moment to be ready again, and creating a room
    // before that would be refused.
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    EXPECT_FALSE(client().localPlayer()->customProperties().Contains(kKey));
    EXPECT_EQ(LocalNumber(), std::nullopt);

    // Alone in a new room: 0, not the 1 of the old room.
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(LocalNumbered());
    EXPECT_EQ(LocalNumber(), 0);
    // This also covers the read made outside the room above: while connected, it returns none
    // without logging an error.
    EXPECT_EQ(log().Lines(Engine::LogType::Error), std::vector<std::string>{});
}

TEST_F(NumberingTest, SettingTheHeldNumberSendsNothing) {
    AddNumbering();
    OfflineRoom();
    ASSERT_EQ(LocalNumber(), 0);
    // The join itself published 0, so the count restarts after it.
    watcher.updates = 0;

    EXPECT_TRUE(NetworkPlayerNumbering::SetPlayerNumber(client().localPlayer(), 0));
    EXPECT_EQ(watcher.updates, 0);
    EXPECT_EQ(log().Lines(Engine::LogType::Error), std::vector<std::string>{});

    // Another number replaces it, reported; only the low 8 bits travel.
    EXPECT_TRUE(NetworkPlayerNumbering::SetPlayerNumber(client().localPlayer(), 256 + 5));
    EXPECT_EQ(watcher.updates, 1);
    EXPECT_EQ(LocalNumber(), 5);
    EXPECT_TRUE(LoggedError(
        "NetworkPlayerNumbering::SetPlayerNumber: setting new number, old: 0, new: 261"));
}

TEST_F(NumberingTest, RefusedRequestsAreReported) {
    AddNumbering();
    struct Case {
        bool connected;
        bool nullPlayer;
        int number;
        const char* error;
    };
    const Case cases[] = {
        {true, true, 0, "NetworkPlayerNumbering::SetPlayerNumber: null player"},
        {true, false, -1, "NetworkPlayerNumbering::SetPlayerNumber: invalid playerNumber"},
        {false, false, 0, "NetworkPlayerNumbering::SetPlayerNumber: not IsConnectedAndReady"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Brings each row to the same start; rows that need a connection then build a new offline
        // room.
        client().Disconnect();
        if (c.connected) {
            OfflineRoom();
        }
        // Drops whatever the disconnect and the new room logged, so the exact comparison below
        // sees one error, from the call under test.
        log().Clear();
        watcher.updates = 0;
        const Net::RoomPlayer* player = c.nullPlayer ? nullptr : client().localPlayer();
        EXPECT_FALSE(NetworkPlayerNumbering::SetPlayerNumber(player, c.number));
        EXPECT_EQ(log().Lines(Engine::LogType::Error), std::vector<std::string>{c.error});
        EXPECT_EQ(watcher.updates, 0);
    }

    // Reading is refused the same way and gives none.
    log().Clear();
    EXPECT_EQ(NumberOf(nullptr), std::nullopt);
    EXPECT_EQ(NumberOf(client().localPlayer()), std::nullopt);
    EXPECT_EQ(log().Lines(Engine::LogType::Error),
              (std::vector<std::string>{
                  "NetworkPlayerNumbering::GetPlayerNumber: null player",
                  "NetworkPlayerNumbering::GetPlayerNumber: not IsConnectedAndReady"}));
}

// The number is read from the player's properties, so a missing component costs an error line but
// not the answer.
TEST_F(NumberingTest, ReadingWithoutTheComponentIsReportedButStillAnswers) {
    OfflineRoom();
    ASSERT_TRUE(client().SetLocalPlayerProperties(
        Net::PropertyTable{{kKey, Net::PropertyValue(std::uint8_t{3})}}));
    EXPECT_EQ(LocalNumber(), 3);
    EXPECT_TRUE(
        LoggedError("NetworkPlayerNumbering::GetPlayerNumber: null NetworkPlayerNumbering"));
}

TEST_F(NumberingTest, TheComponentNumbersAtSetUpAndOutlivesSceneLoads) {
    OfflineRoom();
    const int next = world.scenes().Register("Next", [](Engine::World&) {});
    // Added when the room is already joined, so no join event is left to trigger the numbering and
    // the component has to do it during its own setup.
    NetworkPlayerNumbering& numbering = AddNumbering();
    EXPECT_EQ(LocalNumber(), 0);

    ASSERT_TRUE(world.scenes().LoadSceneImmediate(next));
    // The same object must survive the load; a replacement at another address would fail here.
    EXPECT_EQ(NetworkPlayerNumbering::Instance(), &numbering);
    // Still listening: a new room gets a number.
    ASSERT_TRUE(client().LeaveRoom());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(LocalNumber(), 0);
}

}  // namespace
