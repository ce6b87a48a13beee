#include <memory>

#include "GameSounds.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "content/CarModel.h"
#include "content/EffectContent.h"
#include "content/PlayerListContent.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"
#include "network/Nickname.h"
#include "network/NicknameValue.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/Health.h"
#include "players/NetworkPlayerController.h"
#include "players/OnCollisionBroadcaster.h"
#include "players/PlayerBrainAI.h"
#include "players/PlayerBrainInputs.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"
#include "players/PlayerStateSurvival.h"
#include "players/VehicleSensor.h"
#include "players/volteka/PlayerEffects.h"
#include "players/volteka/PlayerHUD.h"
#include "players/volteka/PlayerHaptics.h"
#include "progression/vehicles/CarModel.h"
#include "progression/vehicles/VehicleModelInstantiator.h"
#include "progression/vehicles/VehicleSkinItemApplicator.h"

namespace Content {

namespace {

// Above the cabin, clear of the car in the chase view.
constexpr float kMarkerHeight = 2.4f;

using Engine::Ref;
using Engine::Vector3;

// Online every car shows its owner's service nickname, the local player's own included; an AI
// car has no owner and gets a default-style name. Offline a player's car can only be the local
// one, so it shows the local nickname as it was when the car was built; an AI car shows a word of
// the language's list.
void AddNickname(Engine::SceneObject& car, GameKit::PlayerController& controller, bool ai) {
    auto& nickname = car.AddComponent<GameKit::NicknameValue>();
    if (ai) {
        nickname.SetMode(GameKit::NicknameValue::Mode::Generator);
        nickname.SetGeneratorOnlinePlayerNickname(true);
    } else {
        nickname.SetMode(GameKit::NicknameValue::Mode::Fixed);
        nickname.SetFixedValue(GameKit::Nickname::Value());
        nickname.SetOnlineNicknameOverride(true);
        nickname.SetOnlineNicknameLocalPlayer(true);
    }
    controller.SetNicknameValue(&nickname);
}

Engine::SceneObject& Child(Engine::SceneObject& parent, const char* name, const Vector3& position) {
    Engine::SceneObject& child = parent.world().CreateObject(name, &parent.transform());
    child.transform().SetLocalPosition(position);
    return child;
}

void BuildCar(Engine::SceneObject& car, const CarTuning& tuning,
              const Ref<GameKit::PlayerMotorVehicleArcadeSettings>& settings,
              const CarControllerFactory& addController, bool ai, bool aiBrain,
              const std::string& aiModel) {
    const CarBodyTuning& b = tuning.body;
    // The identity first: the client fills it in when it creates the car.
    auto& view = car.AddComponent<Net::NetworkObject>();
    auto& descriptor = car.AddComponent<GameKit::PlayerDescriptor>();
    auto& health = car.AddComponent<GameKit::Health>();

    // The body: a sibling of the visible root, never under it (the root follows the body).
    Engine::SceneObject& bodyObject = Child(car, "Body", {});
    bodyObject.SetLayer(kCarLayer);
    auto& body = bodyObject.AddComponent<Engine::Rigidbody>();
    body.SetMass(b.mass);
    body.SetDrag(b.drag);
    body.SetAngularDrag(b.angularDrag);
    bodyObject.AddComponent<Engine::SphereCollider>().SetRadius(b.radius);
    // Other clients see the body where its owner has it; the motor makes the root follow.
    auto& bodyStream = bodyObject.AddComponent<Net::NetworkTransform>();
    const std::uint32_t groundMask = settings ? settings->groundMask : 0u;
    bodyObject.AddComponent<GameKit::OnCollisionBroadcaster>().SetLayerMask(groundMask |
                                                                            (1u << kCarLayer));
    AddTileMarker(bodyObject, b.markerRadius);
    Engine::SceneObject& explosion = Child(bodyObject, "Explosion", {});
    explosion.SetLayer(kCarExplosionLayer);
    auto& explosionTrigger = explosion.AddComponent<Engine::SphereCollider>();
    explosionTrigger.SetTrigger(true);
    explosionTrigger.SetRadius(b.explosionRadius);
    auto& contact = explosion.AddComponent<ContactExplosion>();
    contact.SetLayerMask(1u << kCarLayer);

    // The visible root at the body's centre, carrying the heading.
    Engine::SceneObject& root = Child(car, "Root", {});
    // The heading lives on the root alone.
    auto& rootStream = root.AddComponent<Net::NetworkTransform>();
    // A player's car shows its model through an instantiator (the skin's model on the local car,
    // the one its player names on the others); an AI car keeps the model it was built with.
    Engine::SceneObject* holder = nullptr;
    if (ai) {
        Engine::SceneObject& model =
            BuildCarModel(root.transform(), b.radius, CarLook::Ai, aiModel);
        holder = &model.transform().parent()->sceneObject();
    } else {
        holder = &BuildCarModelHolder(root.transform(), b.radius);
        auto& instantiator = holder->AddComponent<VehicleModelInstantiator>();
        auto& applicator = holder->AddComponent<VehicleSkinItemApplicator>();
        applicator.skinItemName = kCarModelItem;
        applicator._modelInstantiator = &instantiator;
        Engine::SceneObject* prototype = car.world().templates().Prototype(kDefaultCarModel);
        instantiator.SetModelTemplate(
            prototype != nullptr ? prototype->GetComponent<Quillfern::CarModel>() : nullptr);
    }
    Engine::SceneObject& sensorObject = Child(root, "Sensor", {});
    auto& sensor = sensorObject.AddComponent<GameKit::VehicleSensor>();
    sensor.SetLayerMask(tuning.ai.sensorLayers);
    sensor.SetRayLength(tuning.ai.rayLength);
    sensor.SetSideSensorAngle(tuning.ai.sideSensorAngle);
    sensor.SetRaycastOffset({0.f, tuning.ai.rayHeight, 0.f});

    descriptor.SetTransformRoot(&root.transform());
    descriptor.SetModelRoot(&holder->transform());
    descriptor.SetPhysicsRoot(&body);

    auto& motor = car.AddComponent<GameKit::PlayerMotorVehicleArcade>();
    motor.SetDescriptor(&descriptor);
    motor.SetSettings(settings.get());

    if (aiBrain) {
        Engine::SceneObject& brainObject = Child(car, "AI", {});
        auto& machine = brainObject.AddComponent<GameKit::PlayerBrainAIStateMachine>();
        auto& survival = brainObject.AddComponent<PlayerStateSurvival>();
        survival.SetVehicleSensor(&sensor);
        survival.SetCloseAngle(tuning.ai.closeAngle);
        survival.SetFarAngle(tuning.ai.farAngle);
        survival.SetDelayBetweenJumps(tuning.ai.delayBetweenJumps);
        survival.SetJumpLayerMask(tuning.ai.jumpLayers);
        machine.SetStates({&survival});
        car.AddComponent<GameKit::PlayerBrainAI>().SetStateMachine(&machine);
    } else {
        car.AddComponent<GameKit::PlayerBrainInputs>();
    }

    GameKit::PlayerController& controller = addController(car);
    controller.SetHealth(&health);
    controller.SetDescriptor(&descriptor);
    // An AI car goes on every client when it dies (it publishes no death), so every client's
    // count of cars in play agrees; a player's car stays, hidden, and its death is published.
    controller.SetOnDeadDestroy(ai);
    AddNickname(car, controller, ai);
    contact.SetPlayerController(&controller);
    GameSounds::AddCarSounds(car, root.transform(), motor, controller, body);
    auto& effects = car.AddComponent<PlayerEffects>();
    effects.SetPlayerController(&controller);
    effects.SetHealth(&health);
    effects.SetPlayerDescriptor(&descriptor);
    effects.SetMotor(&motor);
    effects.SetDeathEffect(GameKit::Effect(kBurstEffect));
    effects.SetJumpEffect(GameKit::Effect(kLandingPuffEffect));
    effects.SetWinEffect(GameKit::Effect(kWinFlashEffect));
    effects.SetDriftEffect(GameKit::Effect(kDustEffect));
    effects.SetBumpEffect(GameKit::Effect(kBurstEffect));
    effects.SetLandingEffect(GameKit::Effect(kLandingPuffEffect));
    effects.SetDriftSpeed(tuning.feedback.driftSpeed);
    if (auto* network = dynamic_cast<GameKit::NetworkPlayerController*>(&controller)) {
        auto& hud = car.AddComponent<PlayerHUD>();
        hud.SetPlayerController(network);
        hud.SetHud(&BuildCarMarker(root.transform(), kMarkerHeight));
    }
    if (auto* network = dynamic_cast<GameKit::NetworkPlayerController*>(&controller)) {
        // Only the local player's car vibrates; the others carry it for the same template.
        auto& haptics = car.AddComponent<PlayerHaptics>();
        haptics.SetPlayerController(network);
        haptics.SetContactExplosion(&contact);
        haptics._velocityThreshold = tuning.feedback.driftSpeed;
        network->SetNetworkObjectView(&view);
        network->SetRigidbodyNetworkSync(&bodyStream);
        network->SetTransformNetworkSync(&rootStream);
    }
}

}  // namespace

CarControllerFactory NetworkCarController() {
    return AddCarController<GameKit::NetworkPlayerController>();
}

void RegisterCarTemplates(Engine::World& world, const CarTuning& tuning,
                          CarControllerFactory addController, const CarTemplateOptions& options) {
    SetupCarLayers(world);
    RegisterEffectTemplates(world);
    RegisterCarModelTemplates(world);
    // AI cars take their offline names from it.
    CreateNicknameGenerator(world);
    const Ref<GameKit::PlayerMotorVehicleArcadeSettings> settings(tuning.motor);
    if (!addController) {
        addController = NetworkCarController();
    }
    world.templates().Register(
        kPlayerCarTemplate, [tuning, settings, addController, options](Engine::SceneObject& car) {
            BuildCar(car, tuning, settings, addController, false, options.playerDrivesItself, {});
        });
    world.templates().Register(
        kAiCarTemplate, [tuning, settings, addController, options](Engine::SceneObject& car) {
            BuildCar(car, tuning, settings, addController, true, true, options.aiCarModel);
        });
}

}  // namespace Content
