/*
 * Spawns networked cars in a test world and checks when they show, drive, die and leave the room.
 * Templates build each car, the client instantiates it by name, and CarParts gathers the pieces
 * that the assertions read. A test adds its gameplay manager, enters the offline room, spawns its
 * cars and then runs frames, because a car moves through its start sequence only as frames pass.
 * The manager's loaded and started stages gate that sequence, so nearly every result depends on
 * which stage was set before the frames ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CarFixture.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "net/Client.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"
#include "network/NetworkClient.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/Health.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "testing/WorldFixture.h"

// One client in an offline room: every car is this client's, a player's car is the local
// player's. What other clients see is covered with a server in the spawning tests.
namespace {

using Engine::LogType;
using GameKit::NetworkPlayerController;

// Keys into the world's template registry. The two cars differ only in whether the root carries a
// NetworkObject.
constexpr const char* kNetCar = "NetCar";
constexpr const char* kBareCar = "BareCar";

// Neither manager adds code; the type alone matters. The controller needs a NetworkGameplayManager
// and logs an error when the scene has only the plain kind.
class TestGameplayManager : public GameKit::NetworkGameplayManager {};
class PlainGameplayManager : public GameKit::GameplayManager {};

// The parts of a car the tests look at, found on a built instance.
struct CarParts {
    // Raw pointers, good only while the car lives. Tests that destroy a car keep an Engine::Ref to
    // its root and query that afterwards.
    NetworkPlayerController* controller = nullptr;
    CarTesting::ScriptBrain* brain = nullptr;
    CarTesting::ScriptMotor* motor = nullptr;
    GameKit::Health* health = nullptr;
    Engine::SceneObject* body = nullptr;
    Engine::SceneObject* model = nullptr;
    std::vector<Net::NetworkTransform*> streams;

    // A null car gives parts that are all null, so a failed spawn shows as a null controller.
    static CarParts Of(Engine::SceneObject* car) {
        CarParts parts;
        if (car == nullptr) {
            return parts;
        }
        parts.controller = car->GetComponent<NetworkPlayerController>();
        parts.brain = car->GetComponent<CarTesting::ScriptBrain>();
        parts.motor = car->GetComponent<CarTesting::ScriptMotor>();
        parts.health = car->GetComponent<GameKit::Health>();
        // The body is whichever object holds the controller's rigidbody, not a child looked up by
        // its name.
        if (parts.controller != nullptr && parts.controller->Rigidbody() != nullptr) {
            parts.body = &parts.controller->Rigidbody()->sceneObject();
        }
        // Relies on the descriptor having a model root, which BuildCar sets for both templates.
        if (auto* descriptor = car->GetComponent<GameKit::PlayerDescriptor>()) {
            parts.model = &descriptor->modelRoot()->sceneObject();
        }
        parts.streams = car->GetComponentsInChildren<Net::NetworkTransform>(true);
        return parts;
    }
};

// A script-driven car: identity on the root unless bare, pose streams on body and root.
void BuildCar(Engine::SceneObject& root, bool identity) {
    Engine::World& world = root.world();
    // Without this component the car has no view ID and no owning player, yet it still holds
    // authority over itself.
    if (identity) {
        root.AddComponent<Net::NetworkObject>();
    }
    auto& descriptor = root.AddComponent<GameKit::PlayerDescriptor>();
    auto& health = root.AddComponent<GameKit::Health>();
    Engine::SceneObject& bodyObject = world.CreateObject("Body", &root.transform());
    auto& body = bodyObject.AddComponent<Engine::Rigidbody>();
    // Nothing here gives the body ground to rest on, so gravity would let it fall while frames
    // run.
    body.SetUseGravity(false);
    bodyObject.AddComponent<Engine::SphereCollider>().SetRadius(0.5f);
    bodyObject.AddComponent<Net::NetworkTransform>();
    Engine::SceneObject& transformRoot = world.CreateObject("Root", &root.transform());
    transformRoot.AddComponent<Net::NetworkTransform>();
    // The car root holds Body and Root side by side, and Model hangs under Root. The model
    // therefore moves with Root and not with the physics body.
    Engine::SceneObject& model = world.CreateObject("Model", &transformRoot.transform());
    descriptor.SetTransformRoot(&transformRoot.transform());
    descriptor.SetModelRoot(&model.transform());
    descriptor.SetPhysicsRoot(&body);
    root.AddComponent<CarTesting::ScriptMotor>().SetDescriptor(&descriptor);
    root.AddComponent<CarTesting::ScriptBrain>();
    // Added last, when the health, descriptor, motor and brain it works with are already on the
    // root.
    auto& controller = root.AddComponent<NetworkPlayerController>();
    controller.SetHealth(&health);
    controller.SetDescriptor(&descriptor);
}

// Sets up a client, both car templates, a player registry and the numbering, but no gameplay
// manager. Each test adds its own, which lets one of them use the plain kind.
class NetworkCarTest : public Testing::WorldTest {
protected:
    NetworkCarTest() {
        // First: the managers below find the client when they are enabled.
        GameKit::NetworkClient::Install(world);
        world.templates().Register(kNetCar,
                                   [](Engine::SceneObject& root) { BuildCar(root, true); });
        world.templates().Register(kBareCar,
                                   [](Engine::SceneObject& root) { BuildCar(root, false); });
        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        world.CreateObject("Numbering").AddComponent<GameKit::NetworkPlayerNumbering>();
    }

    // Also stores the manager for LoadAndStart, so it has to be called before that helper.
    TestGameplayManager& AddManager() {
        auto& manager = world.CreateObject("GameplayManager").AddComponent<TestGameplayManager>();
        manager_ = &manager;
        return manager;
    }
    // Call before instantiating cars through the client. An ASSERT that fails here leaves this
    // helper only; the calling test still carries on.
    void EnterOfflineRoom() {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
        ASSERT_NE(client().currentRoom(), nullptr);
    }
    // Sets all three stages with no frame between them. The caller runs frames afterwards to let
    // its cars catch up.
    void LoadAndStart() {
        manager_->SetLoaded();
        manager_->SetLocalPlayerReady();
        manager_->SetStarted();
    }

    // Calls Install again to fetch the client. The tests count on getting the one the constructor
    // installed, since the room entered through one call is used through the next.
    Net::Client& client() { return GameKit::NetworkClient::Install(world); }
    // Instantiate makes a car that belongs to the local player. InstantiateRoomObject, used by
    // AiCar, makes one that belongs to no player, and that is the only difference between the two.
    CarParts LocalCar() { return CarParts::Of(client().Instantiate(kNetCar, {}, {})); }
    CarParts AiCar() { return CarParts::Of(client().InstantiateRoomObject(kNetCar, {}, {})); }

    // Null while the flag has never been written, which is not the same as a flag holding false;
    // the tests use both outcomes. Call it again after a change instead of keeping the pointer.
    const Net::PropertyValue* LocalDeadFlag() {
        return client().localPlayer()->customProperties().Find("PlDd");
    }

    Engine::Ref<TestGameplayManager> manager_;
};

// What a car shows and runs at each stage of its start: before the level is loaded, once loaded
// and once started.
struct StageCase {
    const char* name;
    bool local;
    // Whether the brain already runs once the level is loaded but not started: true for the
    // player's car, false for the AI one.
    bool brainBeforeStart;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const StageCase& c, std::ostream* out) {
    *out << c.name;
}

class StartStagesTest : public NetworkCarTest, public ::testing::WithParamInterface<StageCase> {};

// Frames run between the stages so that each is observed separately, with everything off at first,
// then the car visible, then the car playing.
TEST_P(StartStagesTest, TheCarHoldsBackUntilTheLevelStarts) {
    const StageCase& c = GetParam();
    TestGameplayManager& manager = AddManager();
    EnterOfflineRoom();
    const CarParts car = c.local ? LocalCar() : AiCar();
    ASSERT_NE(car.controller, nullptr);
    Frames(3);
    EXPECT_FALSE(car.model->activeSelf());
    EXPECT_FALSE(car.body->activeSelf());
    EXPECT_FALSE(car.controller->driving());
    EXPECT_FALSE(car.brain->enabled());

    manager.SetLoaded();
    Frames(2);
    EXPECT_TRUE(car.model->activeSelf());
    EXPECT_TRUE(car.body->activeSelf());
    EXPECT_TRUE(car.controller->driving());
    // The brain is the one module that differs between the cases at this stage; motor and health
    // wait for the start in both.
    EXPECT_EQ(car.brain->enabled(), c.brainBeforeStart);
    EXPECT_FALSE(car.motor->enabled());
    EXPECT_FALSE(car.health->enabled());
    EXPECT_FALSE(car.controller->playing());
    // Only the local player's car tells the manager the player is ready.
    EXPECT_EQ(manager.isLocalPlayerReady(), c.local);

    // Needed for the AI case, where no car has reported the player ready. For the local case it
    // repeats what the car already did.
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    Frames(2);
    EXPECT_TRUE(car.controller->playing());
    EXPECT_TRUE(car.brain->enabled());
    EXPECT_TRUE(car.motor->enabled());
    EXPECT_TRUE(car.health->enabled());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(log().Lines(LogType::Error).empty()) << log().Lines(LogType::Error).front();
}

// The lambda turns each case's name into the test's suffix, giving .../LocalPlayer and .../AI.
// GoogleTest wants these suffixes unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cars, StartStagesTest,
                         ::testing::Values(StageCase{"LocalPlayer", true, true},
                                           StageCase{"AI", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain manager has passed all three stages before the car exists, so its type is the only
// thing that can hold the car back.
TEST_F(NetworkCarTest, WithoutANetworkGameplayManagerTheCarNeverStarts) {
    auto& manager = world.CreateObject("GameplayManager").AddComponent<PlainGameplayManager>();
    manager.SetLoaded();
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    Frames(5);
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "GameKit::NetworkPlayerController: missing NetworkGameplayManager"));
    EXPECT_FALSE(car.model->activeSelf());
    EXPECT_FALSE(car.controller->playing());
    EXPECT_FALSE(car.motor->enabled());
}

TEST_F(NetworkCarTest, TheLocalPlayersCarIsTrackedUntilDisabled) {
    AddManager();
    EnterOfflineRoom();
    std::vector<NetworkPlayerController*> changes;
    // The event is static and outlives the test, while the callback writes to a local vector. The
    // scoped connection drops the callback before that vector goes.
    Engine::ScopedConnection<NetworkPlayerController*> watch(
        NetworkPlayerController::onLocalPlayerChange,
        [&changes](NetworkPlayerController* player) { changes.push_back(player); });

    // The AI car comes first, which shows that the local player is chosen by ownership and not by
    // spawn order.
    const CarParts ai = AiCar();
    const CarParts car = LocalCar();
    Frames(2);
    EXPECT_FALSE(ai.controller->IsLocalPlayer());
    EXPECT_TRUE(car.controller->IsLocalPlayer());
    EXPECT_EQ(NetworkPlayerController::localPlayer(), car.controller);
    EXPECT_TRUE(NetworkPlayerController::isLocalPlayerAlive());
    // Two cars were spawned but one change was reported: the AI car raises no event.
    ASSERT_EQ(changes, std::vector<NetworkPlayerController*>{car.controller});

    // Deactivating the root clears the local player within the call, with no frame needed. The
    // record grows from {car} to {car, nullptr}.
    car.controller->sceneObject().SetActive(false);
    EXPECT_EQ(NetworkPlayerController::localPlayer(), nullptr);
    EXPECT_FALSE(NetworkPlayerController::isLocalPlayerAlive());
    EXPECT_EQ(changes, (std::vector<NetworkPlayerController*>{car.controller, nullptr}));
}

TEST_F(NetworkCarTest, ADeadLocalCarIsNotAlive) {
    AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    LoadAndStart();
    Frames(3);
    ASSERT_TRUE(NetworkPlayerController::isLocalPlayerAlive());
    car.controller->Kill();
    // A dead car remains the local player, so a non-null localPlayer() does not mean that the
    // player is alive.
    EXPECT_EQ(NetworkPlayerController::localPlayer(), car.controller);
    EXPECT_FALSE(NetworkPlayerController::isLocalPlayerAlive());
}

TEST_F(NetworkCarTest, CarsAreFoundByPlayerViewIdAndPart) {
    AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    const CarParts ai = AiCar();
    Frames(1);
    const Net::RoomPlayer* local = client().localPlayer();
    EXPECT_EQ(car.controller->GetPlayer(), local);
    EXPECT_EQ(ai.controller->GetPlayer(), nullptr);
    EXPECT_EQ(NetworkPlayerController::Find(local), car.controller);
    // The AI car's GetPlayer() is null too, yet a search for a null player must not match it. The
    // cast selects the overload that takes a player, as Find also accepts a view ID.
    EXPECT_EQ(NetworkPlayerController::Find(static_cast<const Net::RoomPlayer*>(nullptr)), nullptr);

    const std::optional<std::int32_t> carView = car.controller->networkObjectViewID();
    const std::optional<std::int32_t> aiView = ai.controller->networkObjectViewID();
    // Both IDs are dereferenced below, so the test stops here if either is absent.
    ASSERT_TRUE(carView && aiView);
    EXPECT_NE(*carView, *aiView);
    EXPECT_EQ(NetworkPlayerController::Find(*carView), car.controller);
    EXPECT_EQ(NetworkPlayerController::Find(*aiView), ai.controller);
    EXPECT_EQ(NetworkPlayerController::Find(std::int32_t{-1}), nullptr);

    // From any part of the car, however deep.
    EXPECT_EQ(NetworkPlayerController::FindPlayerViewID(car.model->transform().parent()), carView);
    // The stream sits on a child, so the lookup climbs to the car's root for the ID. A null or an
    // object outside any car gives nullopt.
    EXPECT_EQ(NetworkPlayerController::FindPlayerViewID(ai.streams.front()), aiView);
    EXPECT_EQ(NetworkPlayerController::FindPlayerViewID(nullptr), std::nullopt);
    Engine::SceneObject& elsewhere = world.CreateObject("Elsewhere");
    EXPECT_EQ(NetworkPlayerController::FindPlayerViewID(&elsewhere.transform()), std::nullopt);
}

TEST_F(NetworkCarTest, OnlyThePlayersOwnCarPublishesItsDeath) {
    AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    const CarParts ai = AiCar();
    LoadAndStart();
    Frames(3);
    // Registered in the room: a living car says so.
    const Net::PropertyValue* flag = LocalDeadFlag();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, Net::PropertyValue(false));

    // This client also runs the AI car, so authority alone must not be enough to write the local
    // player's flag; it stays false.
    ai.controller->Kill();
    ASSERT_TRUE(ai.controller->isDead());
    EXPECT_EQ(*LocalDeadFlag(), Net::PropertyValue(false));

    car.controller->Kill();
    ASSERT_TRUE(car.controller->isDead());
    EXPECT_EQ(*LocalDeadFlag(), Net::PropertyValue(true));
}

TEST_F(NetworkCarTest, ACarWithoutIdentityIsLocalAuthoritativeAndSilent) {
    AddManager();
    EnterOfflineRoom();
    // Built straight from the template registry and not through the client, so the room holds no
    // object for it.
    const CarParts car = CarParts::Of(world.templates().Instantiate(kBareCar));
    LoadAndStart();
    Frames(3);
    EXPECT_EQ(car.controller->networkObjectView(), nullptr);
    EXPECT_EQ(car.controller->networkObjectViewID(), std::nullopt);
    EXPECT_EQ(car.controller->GetPlayer(), nullptr);
    EXPECT_FALSE(car.controller->IsLocalPlayer());
    EXPECT_TRUE(car.controller->hasAuthority());
    EXPECT_TRUE(car.controller->playing());
    EXPECT_TRUE(car.brain->enabled());

    // Its death stays here, and its destruction is an ordinary one.
    car.controller->SetOnDeadDestroy(true);
    // Taken before the kill, because car.controller may not be used once the car is destroyed.
    const Engine::Ref<Engine::SceneObject> root(&car.controller->sceneObject());
    car.controller->Kill();
    Frames(1);
    // Null, not false: the bare car belongs to no player, so neither its start nor its death wrote
    // the flag.
    EXPECT_EQ(LocalDeadFlag(), nullptr);
    EXPECT_FALSE(root.IsLive());
}

TEST_F(NetworkCarTest, ADeadCarThatDestroysItselfLeavesTheRoom) {
    AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    LoadAndStart();
    Frames(3);
    // Read while the controller still exists; after the kill the number is the only handle left
    // for asking the client about the car.
    const std::int32_t viewId = car.controller->networkObjectViewID().value();
    ASSERT_NE(client().FindObject(viewId), nullptr);
    car.controller->SetOnDeadDestroy(true);
    const Engine::Ref<Engine::SceneObject> root(&car.controller->sceneObject());
    car.controller->Kill();
    Frames(1);
    EXPECT_EQ(client().FindObject(viewId), nullptr);
    EXPECT_FALSE(root.IsLive());
}

TEST_F(NetworkCarTest, TheEndOfTheLevelSwitchesThePoseStreamsOff) {
    TestGameplayManager& manager = AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    LoadAndStart();
    Frames(3);
    // Body and Root carry one stream each. The fixed count also keeps the loops below from passing
    // on an empty list.
    ASSERT_EQ(car.streams.size(), 2u);
    for (const Net::NetworkTransform* stream : car.streams) {
        EXPECT_TRUE(stream->enabled());
    }
    // The streams go off inside this call, with no frame run before they are checked.
    manager.SetLevelCompleted();
    for (const Net::NetworkTransform* stream : car.streams) {
        EXPECT_FALSE(stream->enabled());
    }
    // Switching sync back on by hand works although the level is still completed.
    car.controller->SetNetworkSyncActive(true);
    for (const Net::NetworkTransform* stream : car.streams) {
        EXPECT_TRUE(stream->enabled());
    }
}

TEST_F(NetworkCarTest, RemovingAPropertyWritesNone) {
    AddManager();
    EnterOfflineRoom();
    const CarParts car = LocalCar();
    const CarParts ai = AiCar();
    Frames(1);
    car.controller->SetPlayerProperty("Test", Net::PropertyValue(7), true);
    // The AI car has no player to write to, so its property must not land in the local player's
    // table.
    ai.controller->SetPlayerProperty("Ai", Net::PropertyValue(1), true);
    // Held by reference, so the lookups below see later writes and the removal.
    const Net::PropertyTable& properties = client().localPlayer()->customProperties();
    ASSERT_NE(properties.Find("Test"), nullptr);
    EXPECT_EQ(*properties.Find("Test"), Net::PropertyValue(7));
    EXPECT_EQ(properties.Find("Ai"), nullptr);

    car.controller->RemovePlayerProperty("Test", true);
    const Net::PropertyValue* removed = properties.Find("Test");
    // A removed property may be absent or present with a none value; readers have to treat both as
    // unset.
    EXPECT_TRUE(removed == nullptr || removed->IsNone());
}

}  // namespace
