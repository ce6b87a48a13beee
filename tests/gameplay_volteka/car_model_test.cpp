// The car models of a classic match: the local car wears the stored skin, publishes its model,
// changes model mid-match and drives on; the instantiator's own rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassicMatchFixture.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "content/CarModel.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Templates.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "physics/Rigidbody.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/VehicleModelParts.h"
#include "progression/vehicles/CarModel.h"
#include "progression/vehicles/VehicleModelInstantiator.h"
#include "render/Material.h"
#include "render/Renderer.h"

namespace {

using ClassicTesting::ClassicMatchTest;
using ClassicTesting::State;
using Engine::LogType;

Quillfern::CarModel* ShownModel(PlayerControllerVolteka& car) {
    auto* instantiator = car.sceneObject().GetComponentInChildren<VehicleModelInstantiator>(true);
    return instantiator != nullptr ? instantiator->modelInstance() : nullptr;
}

Engine::Color PaintOf(const Quillfern::CarModel& model) {
    const Engine::Transform* paint = model.body->Find("Paint");
    EXPECT_NE(paint, nullptr);
    return paint->sceneObject().GetComponent<Engine::MeshRenderer>()->sharedMaterial()->color();
}

TEST_F(ClassicMatchTest, TheLocalCarWearsTheStoredSkinAndPublishesItsModel) {
    Engine::Settings::SetString("CarSkin_SelectedSkin", "truck-charcoal");
    OfflinePlaying();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetModelName(), "Truck");
    const Quillfern::CarModel* shown = ShownModel(*local);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sceneObject().name(), "Truck");
    EXPECT_EQ(PaintOf(*shown), (Engine::Color{0.20f, 0.20f, 0.23f, 1.f}));
    const Net::RoomPlayer* player = client().localPlayer();
    ASSERT_NE(player, nullptr);
    std::string published;
    EXPECT_TRUE(player->customProperties().TryGet(Net::PropertyKey("PlMo"), published));
    EXPECT_EQ(published, "Truck");
    // AI cars keep the model they were built with and have no instantiator to complain about.
    for (PlayerControllerVolteka* car : AiCars()) {
        EXPECT_EQ(ShownModel(*car), nullptr);
        EXPECT_NE(car->sceneObject().GetComponentInChildren<Quillfern::CarModel>(), nullptr);
    }
    EXPECT_FALSE(log().ContainsSubstring(LogType::Error, "C_Start"));
}

// How high the visible car sits over its body. The root follows the body about; a model change
// must keep that height wherever the car has gone since it was built.
float RootOverBody(PlayerControllerVolteka& car) {
    const auto* descriptor = car.sceneObject().GetComponent<GameKit::PlayerDescriptor>();
    return descriptor->transformRoot()->position().y - car.Rigidbody()->position().y;
}

TEST_F(ClassicMatchTest, AModelChangeMidMatchKeepsTheCarDrivingAndBadNamesChangeNothing) {
    OfflinePlaying();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetModelName(), "Compact");
    auto* motor = local->sceneObject().GetComponent<GameKit::PlayerMotorVehicleArcade>();
    ASSERT_NE(motor, nullptr);
    ASSERT_NE(local->Rigidbody(), nullptr);
    using MotorState = GameKit::PlayerMotorVehicleArcade::State;
    // Landed and driving for half a second: the car is no longer where it was built.
    ASSERT_TRUE(StepUntil([&] { return motor->state() == MotorState::OnGround; }));
    for (int i = 0; i < 25; ++i) {
        Frame();
    }
    const float rootOverBody = RootOverBody(*local);
    const float speedBefore = local->Rigidbody()->velocity().Magnitude();
    const Engine::Ref<Quillfern::CarModel> before(ShownModel(*local));

    local->SetModel("Buggy");
    const Quillfern::CarModel* buggy = ShownModel(*local);
    ASSERT_NE(buggy, nullptr);
    EXPECT_FALSE(before.IsLive());
    EXPECT_EQ(buggy->sceneObject().name(), "Buggy");
    // The motor re-read the new body and wheels.
    ASSERT_NE(motor->parts(), nullptr);
    EXPECT_EQ(&motor->parts()->sceneObject(), &buggy->sceneObject());
    ASSERT_EQ(motor->wheels().size(), 4u);
    EXPECT_EQ(motor->wheels()[0].get(), buggy->frontLeftWheel.get());

    const Engine::Vector3 start = local->Rigidbody()->position();
    const Engine::Quaternion wheelStart = buggy->backLeftWheel->localRotation();
    Engine::Vector3 last = start;
    // A second: not so long that the four cars meet in the small arena's middle.
    for (int frame = 0; frame < 50; ++frame) {
        Frame();
        ASSERT_FALSE(local->isDead()) << frame;
        const Engine::Vector3 now = local->Rigidbody()->position();
        // Driven, not thrown: 0.2 m a frame would be 10 m/s.
        ASSERT_LT((now - last).Magnitude(), 0.2f) << frame;
        // The root follows the body before the physics step moves it: a frame's bounce apart.
        ASSERT_NEAR(RootOverBody(*local), rootOverBody, 0.02f) << frame;
        last = now;
    }
    // Its probes still find the ground, so it drives on as fast as it did.
    EXPECT_EQ(motor->state(), MotorState::OnGround);
    EXPECT_TRUE(motor->nearGround());
    EXPECT_GT(local->Rigidbody()->velocity().Magnitude(), speedBefore);
    EXPECT_GT((last - start).Magnitude(), 0.5f);
    EXPECT_NE(buggy->backLeftWheel->localRotation(), wheelStart);
    // The local car's paint is the player's skin on whatever model it shows.
    EXPECT_EQ(PaintOf(*buggy), (Engine::Color{0.96f, 0.96f, 0.94f, 1.f}));

    struct Bad {
        std::string name;
        std::string error;
    };
    for (const Bad& bad :
         {Bad{"NoSuchCar",
              "SetModel: failed to load \"NoSuchCar\". Make sure it's in a "
              "\"Resources\" folder."},
          Bad{Content::kTileTemplate, "SetModel: null model: Tile"},
          // From another client: a line break cannot start a line of its own.
          Bad{"Van\nSetModel: ok", "SetModel: failed to load \"Van\\nSetModel: ok\""},
          Bad{"", "SetModel: null modelName"}}) {
        local->SetModel(bad.name);
        EXPECT_TRUE(log().ContainsSubstring(LogType::Error, bad.error)) << bad.name;
        EXPECT_EQ(ShownModel(*local), buggy) << bad.name;
    }
}

// Another player's client names its model only after this one gave up waiting for it: the car
// started with the model it had and swaps when the name comes, where it stands by then.
TEST_F(ClassicMatchTest, ARemoteCarWhoseModelComesAfterTheStartSwapsInPlace) {
    StartServer();
    Load(Online());
    SetStartMatchDuration(1);
    GameKit::NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilState(State::PendingStartMatch));
    const Net::Room* room = client().currentRoom();
    ASSERT_NE(room, nullptr);
    Net::Client& other = Raw("other");
    ASSERT_TRUE(other.JoinRoom(room->name()));
    ASSERT_TRUE(PumpUntil([&] { return other.currentRoom() != nullptr; }));
    ASSERT_TRUE(other.SetLocalPlayerProperties(
        Net::PropertyTable{{"PlNb", Net::PropertyValue(std::uint8_t{1})}}));
    ASSERT_NE(other.Instantiate(Content::kPlayerCarTemplate, {0.f, 1.f, 0.f}, {}), nullptr);
    ASSERT_TRUE(StepUntil(
        [&] {
            return log().ContainsSubstring(LogType::Warning,
                                           "C_Start: no PlMo from the car's player");
        },
        PlayerControllerVolteka::kModelWaitSeconds + 5.0));
    PlayerControllerVolteka* remote = nullptr;
    for (PlayerControllerVolteka* car : Cars()) {
        if (!car->IsLocalPlayer() && !car->isAI().value_or(false)) {
            remote = car;
        }
    }
    ASSERT_NE(remote, nullptr) << Describe();
    ASSERT_EQ(remote->GetModelName(), "Compact");
    ASSERT_NE(remote->Rigidbody(), nullptr);
    ASSERT_TRUE(StepUntilState(State::Playing)) << Describe();
    // Its owner's stream has brought it elsewhere, down on the tiles (the raw client streams
    // nothing, so the test puts the body there as the stream would).
    Engine::Rigidbody& body = *remote->Rigidbody();
    const Engine::Vector3 there = body.position() + Engine::Vector3{1.5f, -0.5f, 1.f};
    body.SetPosition(there);
    body.transform().SetPosition(there);
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    const float rootOverBody = RootOverBody(*remote);
    // The root has followed the body there.
    ASSERT_NEAR(rootOverBody, 0.f, 0.02f);
    const Engine::Vector3 start = remote->Rigidbody()->position();

    ASSERT_TRUE(other.SetLocalPlayerProperties(
        Net::PropertyTable{{"PlMo", Net::PropertyValue(std::string("Van"))}}));
    ASSERT_TRUE(StepUntil([&] { return remote->GetModelName() == "Van"; })) << Describe();
    const Quillfern::CarModel* van = ShownModel(*remote);
    ASSERT_NE(van, nullptr);
    EXPECT_EQ(van->sceneObject().name(), "Van");
    Engine::Vector3 last = start;
    for (int frame = 0; frame < 25; ++frame) {
        Frame();
        ASSERT_FALSE(remote->isDead()) << frame;
        const Engine::Vector3 now = remote->Rigidbody()->position();
        ASSERT_LT((now - last).Magnitude(), 0.2f) << frame;
        ASSERT_NEAR(RootOverBody(*remote), rootOverBody, 0.02f) << frame;
        last = now;
    }
}

TEST_F(ClassicMatchTest, TheInstantiatorSwapsOnlyForAnotherTemplate) {
    OfflineWaitingForInput();
    Engine::SceneObject& holder = world.CreateObject("Holder");
    auto& instantiator = holder.AddComponent<VehicleModelInstantiator>();
    std::vector<Quillfern::CarModel*> events;
    instantiator.onModelChange.Add([&](Quillfern::CarModel* m) { events.push_back(m); });
    // Started without a template: one event without a copy.
    Frame();
    ASSERT_EQ(events, (std::vector<Quillfern::CarModel*>{nullptr}));

    const auto prototype = [&](const char* name) {
        return world.templates().Prototype(name)->GetComponent<Quillfern::CarModel>();
    };
    instantiator.SetModelTemplate(prototype("Van"));
    ASSERT_EQ(events.size(), 2u);
    ASSERT_NE(events[1], nullptr);
    EXPECT_EQ(events[1]->transform().parent(), &holder.transform());
    instantiator.SetModelTemplate(prototype("Van"));
    EXPECT_EQ(events.size(), 2u);
    instantiator.SetModelTemplate(nullptr);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "VehicleModelInstantiator: model null"));
    EXPECT_EQ(instantiator.modelInstance(), events[1]);
    instantiator.SetModelTemplate(prototype("Pickup"));
    EXPECT_EQ(holder.transform().childCount(), 1);
    EXPECT_EQ(instantiator.modelInstance()->sceneObject().name(), "Pickup");
}

}  // namespace
