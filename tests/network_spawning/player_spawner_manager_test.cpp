/*
 * Checks where the spawner puts players and AIs on a circle round the map's centre, and that it
 * refuses with a logged error when something it needs is absent. The helpers reduce a pose to
 * heading, radius and facing, so the expected places can be written as plain angles. A successful
 * look-up needs a generated arena, a joined room and, for a player, a number in the player
 * properties. The refusal tests leave out one of these or take it away again, then check that no
 * network object was created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "SpawningFixture.h"
#include "engine/Mathf.h"

namespace {

using SpawningTesting::SpawningTest;
using Type = PlayerSpawnerManager::PlayerControllerType;

// The pose's heading on the circle, 0 to 360 degrees from +Z towards +X.
float HeadingOf(const GameKit::SpawnPose& pose) {
    // The x argument comes first so that 0 degrees lies on +Z and angles grow towards +X. A
    // position on +X gives 90; one on -X gives -90, which becomes 270 below.
    float degrees = std::atan2(pose.position.x, pose.position.z) * Engine::Mathf::Rad2Deg;
    // The small margin keeps a heading of 0 that rounding made slightly negative close to 0.
    // Without it the value would jump to almost 360 and miss the expected 0.
    if (degrees < -0.01f) {
        degrees += 360.f;
    }
    return degrees;
}
float RadiusOf(const GameKit::SpawnPose& pose) {
    return std::sqrt(pose.position.x * pose.position.x + pose.position.z * pose.position.z);
}
// A pointy tile of radius 1.5 m: the circle's radius is 3/4 of the smaller half extent of the
// map, here 1.5 tile rows of 1.5 m per map unit: 0.75 * 1.5 * 1.5 * 4 / 2.
constexpr float kExpectedRadius = 3.375f;

// Compares the rotated forward axis with the unit vector from the position to the centre, ignoring
// height. The check on the up axis rules out a pose that faces inwards but is rolled over.
void ExpectFacesTheCentre(const GameKit::SpawnPose& pose) {
    const Engine::Vector3 forward = pose.rotation * Engine::Vector3::forward();
    const Engine::Vector3 inwards =
        Engine::Vector3(-pose.position.x, 0.f, -pose.position.z).Normalized();
    EXPECT_NEAR(forward.x, inwards.x, 1e-4f);
    EXPECT_NEAR(forward.y, 0.f, 1e-4f);
    EXPECT_NEAR(forward.z, inwards.z, 1e-4f);
    const Engine::Vector3 up = pose.rotation * Engine::Vector3::up();
    EXPECT_NEAR(up.y, 1.f, 1e-4f);
}

struct CircleCase {
    const char* name;
    bool online;
    int maxPlayers;
    int number;
    // Expected place times 360 / maxPlayers. Online with five places, number 2 gives 2 * 72 = 144;
    // offline with sixteen, number 3 gives 3 * 22.5 = 67.5. Online with four, numbers 1 and 2 swap
    // places, which is why 1 expects 180 and 2 expects 90, while offline they keep their order.
    float heading;
};

void PrintTo(const CircleCase& c, std::ostream* out) {
    *out << c.name;
}

class SpawnCircleTest : public SpawningTest, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(SpawnCircleTest, APlayerStartsAtItsNumbersPlaceFacingTheCentre) {
    const CircleCase& c = GetParam();
    GenerateArena();
    if (c.online) {
        StartServer();
        WorldHosts(c.maxPlayers);
    } else {
        OfflineRoom(c.maxPlayers);
    }
    ASSERT_TRUE(LocalNumbered());
    // Our own numbering gave 0; the table asks for other places.
    ASSERT_TRUE(client().SetLocalPlayerProperties(
        Net::PropertyTable{{"PlNb", Net::PropertyValue(static_cast<std::uint8_t>(c.number))}}));
    // The new number is waited for, since the spawner reads the place from it. When the table asks
    // for 0 the condition already holds.
    ASSERT_TRUE(StepUntil([&] { return LocalNumber() == c.number; }));

    const std::optional<GameKit::SpawnPose> pose = spawner->FindPlayerSpawnPoint(Type::LocalPlayer);
    ASSERT_TRUE(pose.has_value());
    const float heading = HeadingOf(*pose);
    EXPECT_NEAR(std::fmod(heading, 360.f), c.heading, 1e-3f);
    EXPECT_NEAR(RadiusOf(*pose), kExpectedRadius, 1e-4f);
    EXPECT_FLOAT_EQ(pose->position.y, PlayerSpawnerManager::kDefaultSpawnHeight);
    ExpectFacesTheCentre(*pose);
}

INSTANTIATE_TEST_SUITE_P(Places, SpawnCircleTest,
                         ::testing::Values(
                             // Four online: the first two start opposite each other.
                             CircleCase{"Online4First", true, 4, 0, 0.f},
                             CircleCase{"Online4Second", true, 4, 1, 180.f},
                             CircleCase{"Online4Third", true, 4, 2, 90.f},
                             CircleCase{"Online4Fourth", true, 4, 3, 270.f},
                             CircleCase{"Online5Third", true, 5, 2, 144.f},
                             // Past the last place the circle wraps round.
                             CircleCase{"Online4Sixth", true, 4, 5, 90.f},
                             CircleCase{"Offline4Second", false, 4, 1, 90.f},
                             CircleCase{"Offline4Third", false, 4, 2, 180.f},
                             CircleCase{"Offline16Fourth", false, 16, 3, 67.5f},
                             // No maximum counts as one place.
                             CircleCase{"OfflineUnlimited", false, 0, 2, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawningTest, AnAiTakesThePlaceAfterThePlayersAndTheEarlierAis) {
    StartServer();
    GenerateArena();
    WorldHosts(8);
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "guest");
    // The guest must have arrived before the AI is placed, because the number of players in the
    // room decides the AI's place.
    ASSERT_TRUE(StepUntil([&] { return Seen(guest) != nullptr; }));
    ASSERT_TRUE(spawner->SpawnPlayer(Type::AI));
    ASSERT_EQ(spawner->GetNumSpawnedAIs(), 1);

    // Two players and one AI before it: place 3 of 8.
    const std::optional<GameKit::SpawnPose> pose = spawner->FindPlayerSpawnPoint(Type::AI);
    ASSERT_TRUE(pose.has_value());
    // Eight places are 45 degrees apart, so place 3 lies at 3 * 45 = 135.
    EXPECT_NEAR(HeadingOf(*pose), 135.f, 1e-3f);
    ExpectFacesTheCentre(*pose);
}

TEST_F(SpawningTest, DeadAisStillCountAsSpawned) {
    GenerateArena();
    OfflineRoom(8);
    StartLevel();
    ASSERT_TRUE(LocalNumbered());
    ASSERT_TRUE(spawner->SpawnPlayer(Type::AI));
    ASSERT_TRUE(spawner->SpawnPlayer(Type::AI));
    // A player's car is no AI.
    ASSERT_TRUE(spawner->SpawnPlayer(Type::LocalPlayer));
    Frames(3);
    EXPECT_EQ(spawner->GetNumSpawnedAIs(), 2);
    EXPECT_EQ(spawner->GetNumAliveAIs(), 2);

    // The AIs were spawned before the player's car, so the front controller is an AI. Killing it
    // lowers the alive count to 1 and leaves the spawned count at 2, so a dead AI's place is not
    // handed out again.
    players->spawnedPlayerControllers().front()->Kill(true);
    EXPECT_EQ(spawner->GetNumSpawnedAIs(), 2);
    EXPECT_EQ(spawner->GetNumAliveAIs(), 1);
}

// Declared ahead because the case holds a function that takes the fixture, while the fixture is
// parameterised by the case.
class NoPoseTest;

struct NoPoseCase {
    const char* name;
    // Brings the fixture to the state under test, and runs before the spawner is asked for
    // anything.
    std::function<void(NoPoseTest&)> arrange;
    const char* error;
};

void PrintTo(const NoPoseCase& c, std::ostream* out) {
    *out << c.name;
}

// The using-declarations make these members public, so that the arrange lambdas, which are not
// members of the fixture, can call them.
class NoPoseTest : public SpawningTest, public ::testing::WithParamInterface<NoPoseCase> {
public:
    using SpawningTest::client;
    using SpawningTest::GenerateArena;
    using SpawningTest::OfflineRoom;
    using SpawningTest::spawner;
};

TEST_P(NoPoseTest, NoPoseAndOneErrorLine) {
    GetParam().arrange(*this);
    EXPECT_EQ(spawner->FindPlayerSpawnPoint(Type::LocalPlayer), std::nullopt);
    EXPECT_TRUE(LoggedError(std::string("PlayerSpawnerManager: ") + GetParam().error));
    // SpawnPlayer asks for a pose itself, so it fails for the same reason, adds its own error line
    // and must stop before creating a car.
    EXPECT_FALSE(spawner->SpawnPlayer(Type::LocalPlayer));
    EXPECT_TRUE(LoggedError("PlayerSpawnerManager: SpawnPlayer: FindPlayerSpawnPoint failed"));
    EXPECT_TRUE(client().objects().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Missing, NoPoseTest,
    ::testing::Values(NoPoseCase{"NotConnected", [](NoPoseTest&) {},
                                 "FindPlayerSpawnPoint: not IsConnectedAndReady"},
                      NoPoseCase{"NoRoom",
                                 [](NoPoseTest& t) { ASSERT_TRUE(t.client().ConnectOffline()); },
                                 "FindPlayerSpawnPoint: null CurrentRoom"},
                      NoPoseCase{"NoGrid",
                                 [](NoPoseTest& t) {
                                     // The arena and the room are set up first, so the grid
                                     // removed afterwards is the one thing lacking.
                                     t.GenerateArena();
                                     t.OfflineRoom(4);
                                     t.spawner->SetHexGrid(nullptr);
                                 },
                                 "FindPlayerSpawnPoint: null hexGrid"},
                      NoPoseCase{"MapNotGenerated", [](NoPoseTest& t) { t.OfflineRoom(4); },
                                 "FindPlayerSpawnPoint: null mapSize"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawningTest, APlayerWithoutANumberHasNoPlace) {
    StartServer();
    GenerateArena();
    // The host never numbers itself, so we cannot either.
    Net::Client& host = RawHost(4);
    WorldJoins(host);
    // Lets outstanding messages arrive, so that the absent number is a lasting state and not just
    // one read too early.
    Settle();
    ASSERT_EQ(LocalNumber(), std::nullopt);
    EXPECT_EQ(spawner->FindPlayerSpawnPoint(Type::LocalPlayer), std::nullopt);
    EXPECT_TRUE(LoggedError("PlayerSpawnerManager: FindPlayerSpawnPoint: invalid index"));
}

TEST_F(SpawningTest, WithoutAPlayerManagerNothingSpawns) {
    GenerateArena();
    OfflineRoom(4);
    // The arena and the room are in place, so the refusal can only come from the destroyed
    // manager.
    Engine::DestroyImmediate(players.get());
    EXPECT_FALSE(spawner->SpawnPlayer(Type::AI));
    EXPECT_TRUE(LoggedError("PlayerSpawnerManager: SpawnPlayer: null NetworkPlayerManager"));
    EXPECT_TRUE(client().objects().empty());
}

}  // namespace
