/*
 * Tests SpawnPlayerController: who may spawn which car, when it refuses, and how the car is
 * turned. A refusal shows in three ways: a null result, an error line with the manager's prefix,
 * and no networked object left over. Most tests therefore meet every other condition first, so
 * that a single reason for refusal remains. The last group uses the same manager for a different
 * duty, clearing the player's properties on joining a room.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "SpawningFixture.h"
#include "engine/Quaternion.h"

namespace {

using GameKit::NetworkPlayerController;
using GameKit::NetworkPlayerManager;
using SpawningTesting::SpawningTest;
using Type = NetworkPlayerManager::PlayerControllerType;

// The id of a template that RefusalTest registers without a car controller: it can be
// instantiated, but it is no car.
constexpr const char* kCrate = "Crate";

// The position is fixed and only the yaw varies, so the pose is always upright.
GameKit::SpawnPose Pose(float yaw) {
    return {{1.f, 1.f, 2.f}, Engine::Quaternion::Euler(0.f, yaw, 0.f)};
}

TEST_F(SpawningTest, EachClientSpawnsItsOwnCarOnce) {
    OfflineRoom(4);
    StartLevel();
    ASSERT_TRUE(LocalNumbered());
    NetworkPlayerController* car = players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f));
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->IsLocalPlayer());
    EXPECT_EQ(car->GetPlayer(), client().localPlayer());

    // Refused because the first car still exists. The object count below shows that no second car
    // was built and then dropped.
    EXPECT_EQ(players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f)), nullptr);
    EXPECT_TRUE(
        LoggedError("GameKit::NetworkPlayerManager: SpawnPlayer: existing local player "
                    "controller"));
    EXPECT_EQ(client().objects().size(), 1u);

    // Once that car is gone, the player may have a new one.
    ASSERT_TRUE(client().Destroy(car->sceneObject()));
    // A frame passes after the destroy call before the manager is asked again.
    Frames(1);
    EXPECT_NE(players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f)), nullptr);
    // The list keeps its entry for the destroyed car and gains none for a refusal: two successes
    // and one refusal give 2.
    EXPECT_EQ(players->spawnedPlayerControllers().size(), 2u);
}

TEST_F(SpawningTest, APlayerWithoutANumberGetsNoCar) {
    StartServer();
    // This host never claims a number, and that keeps the world's player without one too. Where a
    // test needs the number, it calls Claim(host, 0).
    Net::Client& host = RawHost(4);
    WorldJoins(host);
    Settle();
    ASSERT_EQ(LocalNumber(), std::nullopt);
    EXPECT_EQ(players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f)), nullptr);
    EXPECT_TRUE(LoggedError("GameKit::NetworkPlayerManager: SpawnPlayer: null GetPlayerNumber"));
    EXPECT_TRUE(client().objects().empty());
}

TEST_F(SpawningTest, OnlyTheMasterClientSpawnsAis) {
    StartServer();
    Net::Client& host = RawHost(4);
    Claim(host, 0);
    WorldJoins(host);
    // With a number in hand, not being the master is the only thing left that can stop the spawn.
    ASSERT_TRUE(LocalNumbered());
    ASSERT_FALSE(client().isMasterClient());
    EXPECT_EQ(players->SpawnPlayerController(Type::AI, Pose(0.f)), nullptr);
    EXPECT_TRUE(LoggedError("GameKit::NetworkPlayerManager: SpawnPlayer: not IsMasterClient"));
    // Time for a stray object to travel, so that both clients can be checked for emptiness.
    Settle();
    EXPECT_TRUE(client().objects().empty());
    EXPECT_TRUE(host.objects().empty());
}

TEST_F(SpawningTest, AnAiCarBelongsToTheRoom) {
    OfflineRoom(4);
    // An AI car needs neither a started level nor a wait for the local player's number.
    NetworkPlayerController* ai = players->SpawnPlayerController(Type::AI, Pose(0.f));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->GetPlayer(), nullptr);
    EXPECT_FALSE(ai->IsLocalPlayer());
    EXPECT_TRUE(ai->networkObjectView()->isRoomObject());
    // An AI never counts as the local player's car.
    ASSERT_TRUE(LocalNumbered());
    EXPECT_NE(players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f)), nullptr);
}

// One way to make a spawn fail, with the error it should log.
struct RefusalCase {
    const char* name;
    // Runs when the room and the number are ready, and changes only the manager's settings.
    std::function<void(NetworkPlayerManager&)> arrange;
    Type type;
    // The text after the manager's prefix, which the test puts in front.
    const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalTest : public SpawningTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, NothingIsLeftBehind) {
    const RefusalCase& c = GetParam();
    // A template that is not a car.
    world.templates().Register(kCrate, [](Engine::SceneObject&) {});
    OfflineRoom(4);
    ASSERT_TRUE(LocalNumbered());
    c.arrange(*players);
    EXPECT_EQ(players->SpawnPlayerController(c.type, Pose(0.f)), nullptr);
    // If the expected line is missing, the first error that was logged is printed instead, or
    // nothing if there was none.
    EXPECT_TRUE(LoggedError(std::string("GameKit::NetworkPlayerManager: ") + c.error))
        << (log().Lines(Engine::LogType::Error).empty() ? std::string()
                                                        : log().Lines(Engine::LogType::Error)[0]);
    // In the "IsNoCar" cases an object was really created and has to be destroyed again, so a
    // frame passes before looking for leftovers.
    Frames(1);
    EXPECT_TRUE(client().objects().empty());
    // Searches the world itself, as an object could have left the client's list and still exist.
    EXPECT_EQ(world.FindObjectOfType<Net::NetworkObject>(true), nullptr);
    EXPECT_TRUE(players->spawnedPlayerControllers().empty());
}

// The messages show the enum's values: 0 is the local player and 1 the AI. The 7 is neither and
// ends as a missing template. "NoSuchCar" is not empty, so it passes the template check and fails
// only at Instantiate.
INSTANTIATE_TEST_SUITE_P(
    Spawns, RefusalTest,
    ::testing::Values(
        RefusalCase{"NoPlayerTemplate", [](NetworkPlayerManager& m) { m.SetPlayerTemplate(""); },
                    Type::LocalPlayer, "SpawnPlayer: null template for type 0"},
        RefusalCase{"NoAiTemplate", [](NetworkPlayerManager& m) { m.SetAiTemplate(""); }, Type::AI,
                    "SpawnPlayer: null template for type 1"},
        RefusalCase{"PlayerTemplateIsNoCar",
                    [](NetworkPlayerManager& m) { m.SetPlayerTemplate(kCrate); }, Type::LocalPlayer,
                    "SpawnPlayer: missing NetworkPlayerController"},
        RefusalCase{"AiTemplateIsNoCar", [](NetworkPlayerManager& m) { m.SetAiTemplate(kCrate); },
                    Type::AI, "SpawnPlayer: missing NetworkPlayerController"},
        RefusalCase{"UnknownTemplate",
                    [](NetworkPlayerManager& m) { m.SetPlayerTemplate("NoSuchCar"); },
                    Type::LocalPlayer, "SpawnPlayer: Instantiate failed"},
        RefusalCase{"UnknownType", [](NetworkPlayerManager&) {}, static_cast<Type>(7),
                    "SpawnPlayer: null template for type 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawningTest, NoCarOutsideAReadyRoom) {
    EXPECT_EQ(players->SpawnPlayerController(Type::LocalPlayer, Pose(0.f)), nullptr);
    EXPECT_TRUE(LoggedError("GameKit::NetworkPlayerManager: SpawnPlayer: not IsConnectedAndReady"));
    // Connected but still without a room, so the next attempt gets past the connection check and
    // stops at the room check.
    ASSERT_TRUE(client().ConnectOffline());
    EXPECT_EQ(players->SpawnPlayerController(Type::AI, Pose(0.f)), nullptr);
    EXPECT_TRUE(LoggedError("GameKit::NetworkPlayerManager: SpawnPlayer: null CurrentRoom"));
}

struct YawCase {
    const char* name;
    bool yawOnly;
};

void PrintTo(const YawCase& c, std::ostream* out) {
    *out << c.name;
}

class SpawnRotationTest : public SpawningTest, public ::testing::WithParamInterface<YawCase> {};

// The pose has pitch 30, yaw 50 and roll 10. With yaw only, the car must stand at (0, 50, 0);
// otherwise it keeps the full tilt. An AI car is used because it needs no player number.
TEST_P(SpawnRotationTest, ATiltedSpawnPoseGivesAnUprightCarWhenAskedTo) {
    players->SetSpawnPointYawOnly(GetParam().yawOnly);
    OfflineRoom(4);
    const Engine::Quaternion tilted = Engine::Quaternion::Euler(30.f, 50.f, 10.f);
    NetworkPlayerController* ai =
        players->SpawnPlayerController(Type::AI, GameKit::SpawnPose{{0.f, 1.f, 0.f}, tilted});
    ASSERT_NE(ai, nullptr);
    const Engine::Quaternion rotation = ai->transform().rotation();
    const Engine::Quaternion expected =
        GetParam().yawOnly ? Engine::Quaternion::Euler(0.f, 50.f, 0.f) : tilted;
    // Compares the angle between the rotations, with a small tolerance for rounding in the
    // conversion.
    EXPECT_LT(Engine::Quaternion::Angle(rotation, expected), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Poses, SpawnRotationTest,
                         ::testing::Values(YawCase{"YawOnly", true}, YawCase{"AsGiven", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the manager is told to clear, which is also the outcome the test expects.
struct ClearCase {
    const char* name;
    bool clear;
};

void PrintTo(const ClearCase& c, std::ostream* out) {
    *out << c.name;
}

class JoinClearTest : public SpawningTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(JoinClearTest, JoiningCanDropThePropertiesOfAnEarlierRoom) {
    // Must be set before the join, since the clearing happens on entering the room.
    players->SetOnJoinedRoomClearPlayerCustomProperties(GetParam().clear);
    StartServer();
    WorldConnects();
    // Left over from before; sent with the join.
    ASSERT_TRUE(
        client().SetLocalPlayerProperties(Net::PropertyTable{{"Old", Net::PropertyValue(5)}}));
    Net::Client& host = RawHost(4);
    Claim(host, 0);
    // Joined by hand: WorldJoins would connect a second time, and the property had to be set
    // between connecting and joining.
    ASSERT_TRUE(client().JoinRoom(host.currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    // No player, no entry and an empty value all read as not seen, so it does not matter in which
    // form a cleared property reaches the host.
    const auto hostSees = [&](const char* key) {
        const Net::RoomPlayer* us =
            host.currentRoom()->GetPlayer(client().localPlayer()->actorNumber());
        const Net::PropertyValue* value =
            us != nullptr ? us->customProperties().Find(key) : nullptr;
        return value != nullptr && !value->IsNone();
    };
    if (GetParam().clear) {
        EXPECT_TRUE(StepUntil([&] { return !hostSees("Old"); }));
    } else {
        // Nothing signals that a property was kept, so the test gives a clearing time to happen
        // and then looks.
        Settle();
        EXPECT_TRUE(hostSees("Old"));
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, JoinClearTest,
                         ::testing::Values(ClearCase{"Cleared", true}, ClearCase{"Kept", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
