#include <memory>

#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"
#include "players/OnCollisionBroadcaster.h"
#include "players/PlayerBrainAI.h"
#include "players/PlayerBrainInputs.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"
#include "players/PlayerStateSurvival.h"
#include "players/VehicleModelParts.h"
#include "players/VehicleSensor.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/Renderer.h"

namespace Content {

namespace {

using Engine::Color;
using Engine::Ref;
using Engine::Vector3;

// The model's sizes, in metres. The car is about as wide as the body sphere and a little longer
// than a tile's flat-to-flat width is not: it fits on one tile.
constexpr Vector3 kChassisSize{1.1f, 0.35f, 1.7f};
constexpr Vector3 kCabinSize{0.85f, 0.3f, 0.8f};
constexpr float kWheelRadius = 0.25f;
constexpr float kWheelWidth = 0.2f;
constexpr float kWheelX = 0.55f;
constexpr float kWheelZ = 0.55f;
// The model's origin sits this far below the body's bottom, so the root's ground probe (the
// model's height) reaches the floor while the car rests on it.
constexpr float kModelBelowBody = 0.05f;

// Meshes and materials shared by every car of a world.
struct CarAssets {
    Ref<Engine::Mesh> chassis;
    Ref<Engine::Mesh> cabin;
    Ref<Engine::Mesh> wheel;
    Ref<Engine::Material> playerPaint;
    Ref<Engine::Material> aiPaint;
    Ref<Engine::Material> tyre;

    void Ensure(Engine::World& world) {
        if (!chassis) {
            chassis = &Engine::Meshes::Box(world, kChassisSize);
        }
        if (!cabin) {
            cabin = &Engine::Meshes::Box(world, kCabinSize);
        }
        if (!wheel) {
            wheel =
                &Engine::Meshes::Cylinder(world, kWheelRadius, kWheelWidth, 16, Engine::Axis::X);
        }
        const auto material = [&world](Ref<Engine::Material>& slot, const char* name, Color color) {
            if (!slot) {
                auto& m = world.CreateAsset<Engine::Material>("Standard");
                m.SetName(name);
                m.SetColor(color);
                slot = &m;
            }
        };
        material(playerPaint, "PlayerPaint", {0.15f, 0.45f, 0.95f, 1.f});
        material(aiPaint, "AiPaint", {0.9f, 0.25f, 0.2f, 1.f});
        material(tyre, "Tyre", {0.08f, 0.08f, 0.08f, 1.f});
    }
};

Engine::SceneObject& MeshChild(Engine::SceneObject& parent, const char* name, Engine::Mesh& mesh,
                               Engine::Material& material, const Vector3& position) {
    Engine::SceneObject& child = parent.world().CreateObject(name, &parent.transform());
    child.transform().SetLocalPosition(position);
    child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
    child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&material);
    return child;
}

Engine::SceneObject& Child(Engine::SceneObject& parent, const char* name, const Vector3& position) {
    Engine::SceneObject& child = parent.world().CreateObject(name, &parent.transform());
    child.transform().SetLocalPosition(position);
    return child;
}

// Model: container, chassis with cabin (one paint, merged at setup), steering pivots with the
// front wheels, the back wheels.
Engine::SceneObject& BuildModel(Engine::SceneObject& root, float bodyRadius, CarAssets& assets,
                                Engine::Material& paint) {
    Engine::SceneObject& model = Child(root, "Model", {0.f, -(bodyRadius + kModelBelowBody), 0.f});
    auto& parts = model.AddComponent<GameKit::VehicleModelParts>();
    Engine::SceneObject& container = Child(model, "Container", {});
    Engine::SceneObject& chassis = MeshChild(container, "Chassis", *assets.chassis, paint,
                                             {0.f, kWheelRadius + kChassisSize.y * 0.5f, 0.f});
    MeshChild(chassis, "Cabin", *assets.cabin, paint,
              {0.f, (kChassisSize.y + kCabinSize.y) * 0.5f, -0.15f});
    Engine::Material& tyre = *assets.tyre;
    Engine::SceneObject& pivotLeft =
        Child(container, "WheelPivotFL", {-kWheelX, kWheelRadius, kWheelZ});
    Engine::SceneObject& pivotRight =
        Child(container, "WheelPivotFR", {kWheelX, kWheelRadius, kWheelZ});
    Engine::SceneObject& frontLeft = MeshChild(pivotLeft, "WheelFL", *assets.wheel, tyre, {});
    Engine::SceneObject& frontRight = MeshChild(pivotRight, "WheelFR", *assets.wheel, tyre, {});
    Engine::SceneObject& backLeft =
        MeshChild(container, "WheelBL", *assets.wheel, tyre, {-kWheelX, kWheelRadius, -kWheelZ});
    Engine::SceneObject& backRight =
        MeshChild(container, "WheelBR", *assets.wheel, tyre, {kWheelX, kWheelRadius, -kWheelZ});
    parts.SetBody(&chassis.transform());
    parts.SetWheels(&frontLeft.transform(), &frontRight.transform(), &backLeft.transform(),
                    &backRight.transform());
    return model;
}

void BuildCar(Engine::SceneObject& car, const CarTuning& tuning,
              const Ref<GameKit::PlayerMotorVehicleArcadeSettings>& settings, CarAssets& assets,
              bool ai) {
    Engine::World& world = car.world();
    assets.Ensure(world);
    const CarBodyTuning& b = tuning.body;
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
    const std::uint32_t groundMask = settings ? settings->groundMask : 0u;
    bodyObject.AddComponent<GameKit::OnCollisionBroadcaster>().SetLayerMask(groundMask |
                                                                            (1u << kCarLayer));
    AddTileMarker(bodyObject, b.markerRadius);
    Engine::SceneObject& explosion = Child(bodyObject, "Explosion", {});
    explosion.SetLayer(kCarExplosionLayer);
    auto& explosionTrigger = explosion.AddComponent<Engine::SphereCollider>();
    explosionTrigger.SetTrigger(true);
    explosionTrigger.SetRadius(b.explosionRadius);

    // The visible root at the body's centre, carrying the heading.
    Engine::SceneObject& root = Child(car, "Root", {});
    Engine::SceneObject& model =
        BuildModel(root, b.radius, assets, ai ? *assets.aiPaint : *assets.playerPaint);
    Engine::SceneObject& sensorObject = Child(root, "Sensor", {});
    auto& sensor = sensorObject.AddComponent<GameKit::VehicleSensor>();
    sensor.SetLayerMask(tuning.ai.sensorLayers);
    sensor.SetRayLength(tuning.ai.rayLength);
    sensor.SetSideSensorAngle(tuning.ai.sideSensorAngle);
    sensor.SetRaycastOffset({0.f, tuning.ai.rayHeight, 0.f});

    descriptor.SetTransformRoot(&root.transform());
    descriptor.SetModelRoot(&model.transform());
    descriptor.SetPhysicsRoot(&body);

    auto& motor = car.AddComponent<GameKit::PlayerMotorVehicleArcade>();
    motor.SetDescriptor(&descriptor);
    motor.SetSettings(settings.get());

    if (ai) {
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

    auto& controller = car.AddComponent<GameKit::PlayerController>();
    controller.SetHealth(&health);
    controller.SetDescriptor(&descriptor);
}

}  // namespace

void RegisterCarTemplates(Engine::World& world, const CarTuning& tuning) {
    SetupCarLayers(world);
    auto assets = std::make_shared<CarAssets>();
    const Ref<GameKit::PlayerMotorVehicleArcadeSettings> settings(tuning.motor);
    world.templates().Register(kPlayerCarTemplate,
                               [tuning, settings, assets](Engine::SceneObject& car) {
                                   BuildCar(car, tuning, settings, *assets, false);
                               });
    world.templates().Register(kAiCarTemplate,
                               [tuning, settings, assets](Engine::SceneObject& car) {
                                   BuildCar(car, tuning, settings, *assets, true);
                               });
}

}  // namespace Content
