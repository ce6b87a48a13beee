/*
 * Tests how spawn points are handed out, with the room property "SPos" holding one count per
 * point. The registry must exist before the room is created, because it then writes a zero for
 * each point; the master takes the first point whose count is zero and raises it. AddRegistry
 * builds the points, and RoomCounts reads back what the room holds. The remaining tests break one
 * precondition at a time and expect a null point and an error line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SpawningFixture.h"
#include "spawning/NetworkPlayerSpawnPointManager.h"

namespace {

using GameKit::NetworkPlayerSpawnPointManager;
using GameKit::PlayerSpawnPoint;
using SpawningTesting::SpawningTest;

// The helpers are public, and client and OfflineRoom are made public at the end, because SetCounts
// and the case lambdas call them from outside the class.
class SpawnPointTest : public SpawningTest {
public:
    // A registry with `count` spawn points, in creation order.
    NetworkPlayerSpawnPointManager& AddRegistry(int count) {
        Engine::SceneObject& object = world.CreateObject("SpawnPoints");
        auto& registry = object.AddComponent<NetworkPlayerSpawnPointManager>();
        std::vector<PlayerSpawnPoint*> points;
        for (int i = 0; i < count; ++i) {
            Engine::SceneObject& point =
                world.CreateObject("SpawnPoint" + std::to_string(i), &object.transform());
            points.push_back(&point.AddComponent<PlayerSpawnPoint>());
        }
        // The order given here fixes the indices: point i belongs to entry i of the room's counts.
        registry.SetSpawnPoints(points);
        return registry;
    }
    // Returns {-1} when the property is missing or is not an integer array. No expected list
    // equals that, so a wait simply goes on. There must be a current room.
    std::vector<std::int32_t> RoomCounts() {
        const Net::PropertyValue* value = client().currentRoom()->customProperties().Find("SPos");
        const auto* counts =
            value != nullptr ? value->TryGet<std::vector<std::int32_t>>() : nullptr;
        return counts != nullptr ? *counts : std::vector<std::int32_t>{-1};
    }
    // The index is not checked, so it must be below the count given to AddRegistry.
    PlayerSpawnPoint* Point(NetworkPlayerSpawnPointManager& registry, std::size_t index) {
        return registry.spawnPoints()[index].get();
    }

    using SpawningTest::client;
    using SpawningTest::OfflineRoom;
};

TEST_F(SpawnPointTest, TheMasterHandsOutEachPointOnceEvenWithinAFrame) {
    StartServer();
    NetworkPlayerSpawnPointManager& registry = AddRegistry(3);
    WorldHosts(4);
    // Waits for the registry's zeros, because a search before they arrive would have no counts to
    // read.
    ASSERT_TRUE(StepUntil([&] { return RoomCounts() == std::vector<std::int32_t>{0, 0, 0}; }));

    // Looking does not take.
    EXPECT_EQ(registry.FindSpawnPoint(false), Point(registry, 0));
    EXPECT_EQ(registry.FindSpawnPoint(false), Point(registry, 0));
    // Two takes before the room has answered the first.
    EXPECT_EQ(registry.FindSpawnPoint(true), Point(registry, 0));
    // The room may still show {0, 0, 0} here, so the registry has to remember its own first take;
    // otherwise it would hand out point 0 twice.
    EXPECT_EQ(registry.FindSpawnPoint(true), Point(registry, 1));
    EXPECT_EQ(registry.FindSpawnPoint(false), Point(registry, 2));
    // Both takes end up in the room's counts, and the two searches with false have left no mark.
    ASSERT_TRUE(StepUntil([&] { return RoomCounts() == std::vector<std::int32_t>{1, 1, 0}; }));

    EXPECT_EQ(registry.FindSpawnPoint(true), Point(registry, 2));
    // All three points are taken, so the fourth take fails, and the counts stay at {1, 1, 1}.
    EXPECT_EQ(registry.FindSpawnPoint(true), nullptr);
    EXPECT_TRUE(
        LoggedError("GameKit::NetworkPlayerSpawnPointManager: FindSpawnPoint: no spawn point"));
    ASSERT_TRUE(StepUntil([&] { return RoomCounts() == std::vector<std::int32_t>{1, 1, 1}; }));
}

TEST_F(SpawnPointTest, APlayerWhoIsNotMasterGetsNoPoint) {
    StartServer();
    NetworkPlayerSpawnPointManager& registry = AddRegistry(2);
    Net::Client& host = RawHost(4);
    // The raw host has no registry to write the counts, so the test writes them. Two zeros for two
    // points leave the missing master role as the only obstacle.
    ASSERT_TRUE(host.SetRoomProperties(
        Net::PropertyTable{{"SPos", Net::PropertyValue(std::vector<std::int32_t>{0, 0})}}));
    WorldJoins(host);
    ASSERT_TRUE(StepUntil([&] { return RoomCounts().size() == 2; }));
    EXPECT_EQ(registry.FindSpawnPoint(true), nullptr);
    EXPECT_TRUE(
        LoggedError("GameKit::NetworkPlayerSpawnPointManager: FindSpawnPoint: not IsMasterClient"));
    // After the refusal there is time for a wrong write to arrive; the counts must still be zeros.
    Settle();
    EXPECT_EQ(RoomCounts(), (std::vector<std::int32_t>{0, 0}));
}

// Declared early because the case struct names this class in its callback, while the class needs
// the complete struct as its parameter type.
class SpawnPointRefusalTest;

// One broken precondition and the error line that FindSpawnPoint should log for it.
struct SpawnPointCase {
    const char* name;
    int spawnPoints;
    // Runs in an offline room after the registry wrote its zeros.
    std::function<void(SpawnPointRefusalTest&)> arrange;
    const char* error;
};

void PrintTo(const SpawnPointCase& c, std::ostream* out) {
    *out << c.name;
}

class SpawnPointRefusalTest : public SpawnPointTest,
                              public ::testing::WithParamInterface<SpawnPointCase> {};

TEST_P(SpawnPointRefusalTest, NoPointAndOneErrorLine) {
    const SpawnPointCase& c = GetParam();
    // Comes before arrange, so that a room opened there finds the registry in place to write its
    // zeros.
    NetworkPlayerSpawnPointManager& registry = AddRegistry(c.spawnPoints);
    c.arrange(*this);
    EXPECT_EQ(registry.FindSpawnPoint(true), nullptr);
    EXPECT_TRUE(LoggedError(std::string("GameKit::NetworkPlayerSpawnPointManager: ") + c.error));
}

// Overwrites what the registry wrote. The cases search right afterwards without stepping, which
// works because they run in an offline room.
void SetCounts(SpawnPointRefusalTest& t, Net::PropertyValue value) {
    ASSERT_TRUE(t.client().SetRoomProperties(Net::PropertyTable{{"SPos", std::move(value)}}));
}

// The cases go through the checks one by one: connection, room, type of the counts, a free entry,
// and a point to match it.
INSTANTIATE_TEST_SUITE_P(
    Rooms, SpawnPointRefusalTest,
    ::testing::Values(
        SpawnPointCase{"NotConnected", 1, [](SpawnPointRefusalTest&) {},
                       "FindSpawnPoint: not IsConnectedAndReady"},
        SpawnPointCase{"NoRoom", 1,
                       [](SpawnPointRefusalTest& t) { ASSERT_TRUE(t.client().ConnectOffline()); },
                       "FindSpawnPoint: null CurrentRoom"},
        SpawnPointCase{"CountsNone", 1,
                       [](SpawnPointRefusalTest& t) {
                           t.OfflineRoom(4);
                           // The entry exists but is empty, which gives a different error from a
                           // room that never had the entry.
                           SetCounts(t, Net::PropertyValue());
                       },
                       "FindSpawnPoint: invalid CustomProperties"},
        SpawnPointCase{"CountsNotAnArray", 1,
                       [](SpawnPointRefusalTest& t) {
                           t.OfflineRoom(4);
                           SetCounts(t, Net::PropertyValue("0,0"));
                       },
                       "FindSpawnPoint: invalid CustomProperties"},
        SpawnPointCase{"NoSpawnPoints", 0, [](SpawnPointRefusalTest& t) { t.OfflineRoom(4); },
                       "FindSpawnPoint: no spawn point"},
        SpawnPointCase{"MoreCountsThanPoints", 1,
                       [](SpawnPointRefusalTest& t) {
                           t.OfflineRoom(4);
                           // Entry 0 is taken and entry 1 is free, but the registry has only point
                           // 0, so the index found leads to no point.
                           SetCounts(t, Net::PropertyValue(std::vector<std::int32_t>{1, 0}));
                       },
                       "FindSpawnPoint: invalid spawn point"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnPointTest, ARoomCreatedWithoutTheRegistryHasNoCounts) {
    OfflineRoom(4);
    // Added after the room was created, so the registry missed the moment for writing its zeros
    // and the room has no "SPos" at all.
    NetworkPlayerSpawnPointManager& registry = AddRegistry(2);
    EXPECT_EQ(registry.FindSpawnPoint(true), nullptr);
    EXPECT_TRUE(LoggedError(
        "GameKit::NetworkPlayerSpawnPointManager: FindSpawnPoint: null CustomProperties"));
}

}  // namespace
