/*
 * Tests a component that keeps one bool player property, stored under "LvLo", and reports its
 * changes through onChange. The fixture creates it before any connection, so it hears the join and
 * publishes its last set value there, false by default. The tests use offline rooms and need no
 * server, so effects can be checked right after each call. Two records are compared:
 * watcher.updates counts what the room announces, and changes lists what the component passes on.
 */
#include <gtest/gtest.h>

#include "NetworkFixture.h"
#include "network/NetworkPlayerCustomProperty.h"

namespace {

using GameKit::NetworkPlayerCustomPropertyLevelLoaded;

// Counts what a room sees of the local player's properties.
struct PropertyWatcher : Net::InRoomCallbacks {
    int updates = 0;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer&, const Net::PropertyTable&) override {
        ++updates;
    }
};

class CustomPropertyTest : public Testing::NetworkWorldTest {
protected:
    void SetUp() override {
        client().AddCallbackTarget(&watcher);
        property = &world.CreateObject("LevelLoaded")
                        .AddComponent<NetworkPlayerCustomPropertyLevelLoaded>();
        // Keeps the actor number with the value, so a test can tell whose change was reported as
        // well as what it was.
        property->onChange.Add([this](Net::RoomPlayer& player, const bool& value) {
            changes.emplace_back(player.actorNumber(), value);
        });
    }
    // The watcher is a member of this class and is destroyed before the base fixture, so the
    // client must let go of its pointer first.
    void TearDown() override { client().RemoveCallbackTarget(&watcher); }

    // Joining publishes the default at once; the counts start after that.
    void OfflineRoom() {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
        EXPECT_EQ(Stored(), std::optional<bool>(false));
        EXPECT_EQ(changes, (std::vector<std::pair<std::int32_t, bool>>{{1, false}}));
        watcher.updates = 0;
        changes.clear();
    }
    // Reads the client's table directly instead of asking the component, so the two can be checked
    // against each other.
    std::optional<bool> Stored() {
        bool value = false;
        if (client().localPlayer()->customProperties().TryGet("LvLo", value)) {
            return value;
        }
        return std::nullopt;
    }

    PropertyWatcher watcher;
    NetworkPlayerCustomPropertyLevelLoaded* property = nullptr;
    std::vector<std::pair<std::int32_t, bool>> changes;
};

TEST_F(CustomPropertyTest, AValueAlreadyStoredIsNotSentAgain) {
    OfflineRoom();
    ASSERT_TRUE(property->SetValue(true, true));
    EXPECT_EQ(watcher.updates, 1);
    EXPECT_TRUE(property->lastSetValue());
    EXPECT_EQ(changes, (std::vector<std::pair<std::int32_t, bool>>{{1, true}}));
    // The repeat still returns true, because the wanted value is in place, but the update count
    // stays at 1.
    EXPECT_TRUE(property->SetValue(true, true));
    EXPECT_EQ(watcher.updates, 1);
    bool value = false;
    EXPECT_TRUE(property->TryGetValue(value, true));
    EXPECT_TRUE(value);
}

// Leaving puts the default back instead of erasing the entry: false can be read before the next
// room is created.
TEST_F(CustomPropertyTest, LeavingResetsAndTheNextRoomStartsFromTheDefault) {
    OfflineRoom();
    ASSERT_TRUE(property->SetValue(true, true));
    ASSERT_TRUE(client().LeaveRoom());
    EXPECT_FALSE(property->lastSetValue());
    EXPECT_EQ(Stored(), std::optional<bool>(false));
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(Stored(), std::optional<bool>(false));
    // Starts as true, so the false expected below proves that the call wrote to it.
    bool value = true;
    EXPECT_TRUE(property->TryGetValue(value, true));
    EXPECT_FALSE(value);
}

TEST_F(CustomPropertyTest, TheLastValueIsPublishedInTheNextRoom) {
    // Set before any room: accepted into the local copy, and published on the join.
    ASSERT_TRUE(property->SetValue(true, false));
    EXPECT_TRUE(property->lastSetValue());
    // Empties the local table, so the true found after the join can only come from the value the
    // component remembers.
    client().RemoveLocalPlayerPropertiesLocally();
    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(Stored(), std::optional<bool>(true));
    // A single entry means that the default false was not published ahead of the true.
    EXPECT_EQ(changes, (std::vector<std::pair<std::int32_t, bool>>{{1, true}}));
}

TEST_F(CustomPropertyTest, TheConnectionTestAndTheStoredTypeAreChecked) {
    // The second argument asks for the connection test. With false, the same call before any
    // connection is accepted, as the previous test shows.
    EXPECT_FALSE(property->SetValue(true, true));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "GameKit::NetworkPlayerCustomPropertyLevelLoaded: SetValue: not "
                               "IsConnectedAndReady"));
    // Starts as true to show that a refused read resets the output to false and does not leave it
    // alone.
    bool value = true;
    EXPECT_FALSE(property->TryGetValue(value, true));
    EXPECT_FALSE(value);
    OfflineRoom();
    // The battle-royale mode writes a byte under the same key.
    ASSERT_TRUE(client().SetLocalPlayerProperties({{"LvLo", std::uint8_t{2}}}));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "GameKit::NetworkPlayerCustomPropertyLevelLoaded: "
                               "OnPlayerPropertiesUpdated: invalid property type"));
    EXPECT_FALSE(property->TryGetValue(value, true));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "GameKit::NetworkPlayerCustomPropertyLevelLoaded: TryGetValue: "
                               "invalid property type"));
    // OfflineRoom() emptied the list, so this shows that the wrongly typed update was logged but
    // not passed to onChange.
    EXPECT_TRUE(changes.empty());
}

TEST_F(CustomPropertyTest, ADisabledPropertyHearsNothing) {
    OfflineRoom();
    property->SetEnabled(false);
    ASSERT_TRUE(client().SetLocalPlayerProperties({{"LvLo", true}}));
    EXPECT_TRUE(changes.empty());
    property->SetEnabled(true);
    ASSERT_TRUE(client().SetLocalPlayerProperties({{"LvLo", false}}));
    // The one entry is the false just written; the true set while the component was disabled is
    // not delivered later.
    EXPECT_EQ(changes.size(), 1u);
}

// Goes through the answers in order: not connected, connected without a room, a stored false, a
// stored true, and a value of the wrong type.
TEST_F(CustomPropertyTest, AllPlayersLoadedNeedsEveryonesTrue) {
    EXPECT_FALSE(NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers());
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error,
                       "NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers: "
                       "not IsConnectedAndReady"));
    ASSERT_TRUE(client().ConnectOffline());
    EXPECT_FALSE(NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers());
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error,
                       "NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers: "
                       "null CurrentRoom"));
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    // Cleared so that the empty log below shows a player still loading to be an ordinary false,
    // with no error line.
    log().Clear();
    EXPECT_FALSE(NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers());
    EXPECT_TRUE(log().Entries().empty());
    ASSERT_TRUE(property->SetValue(true, true));
    EXPECT_TRUE(NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers());
    // A byte of 1 does not count as true: the type is checked and the answer falls back to false
    // with an error.
    ASSERT_TRUE(client().SetLocalPlayerProperties({{"LvLo", std::uint8_t{1}}}));
    EXPECT_FALSE(NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers());
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error,
                                        "IsLevelLoadedForAllPlayers: invalid property type"));
}

// The component from SetUp() came first and stays. The twin hears neither the join nor the update,
// and is gone after the next frame, so its reference must not be used past that point.
TEST_F(CustomPropertyTest, ASecondInstanceGoesAwayWithoutListening) {
    auto& twin = world.CreateObject("Twin").AddComponent<NetworkPlayerCustomPropertyLevelLoaded>();
    int twinChanges = 0;
    twin.onChange.Add([&](Net::RoomPlayer&, const bool&) { ++twinChanges; });
    OfflineRoom();
    ASSERT_TRUE(client().SetLocalPlayerProperties({{"LvLo", true}}));
    EXPECT_EQ(twinChanges, 0);
    EXPECT_EQ(changes.size(), 1u);
    Frame();
    EXPECT_EQ(world.FindObjectsOfType<NetworkPlayerCustomPropertyLevelLoaded>().size(), 1u);
}

}  // namespace
