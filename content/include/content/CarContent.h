#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/SceneObject.h"

namespace Engine {
class World;
}  // namespace Engine

namespace GameKit {
class PlayerController;
class PlayerMotorVehicleArcadeSettings;
}  // namespace GameKit

// The cars' scene data: the two car templates, their layers and the game's tuning, read from
// assets/cars/motor_settings.json (the reasons for the values are written there).
namespace Content {

inline constexpr const char* kPlayerCarTemplate = "PlayerCar";
inline constexpr const char* kAiCarTemplate = "AiCar";
inline constexpr const char* kCarTuningAsset = "cars/motor_settings.json";

// The cars' bodies: they collide with the ground and with each other, and kill volumes take them.
inline constexpr int kCarLayer = 11;
inline constexpr const char* kCarLayerName = "Car";
// The trigger kept for the contact explosion; it only ever sees other cars' bodies.
inline constexpr int kCarExplosionLayer = 12;
inline constexpr const char* kCarExplosionLayerName = "CarExplosion";

// The body and its triggers.
struct CarBodyTuning {
    float radius = 0.5f;
    float mass = 1.f;
    float drag = 1.f;
    float angularDrag = 0.05f;
    float markerRadius = 0.6f;
    float explosionRadius = 0.9f;
};

// The AI's look-ahead and survival state.
struct CarAiTuning {
    std::uint32_t sensorLayers = 0;
    std::uint32_t jumpLayers = 0;
    float rayLength = 30.f;
    float sideSensorAngle = 50.f;
    // World-space height of the rays relative to the car's root.
    float rayHeight = 0.f;
    float closeAngle = 70.f;
    float farAngle = 20.f;
    float delayBetweenJumps = 0.f;
};

// What the player sees and feels of the car's motion: its dust and its vibrations.
struct CarFeedbackTuning {
    // Sideways speed on the ground (m/s) above which the car drifts; the components' default
    // until the tuning says otherwise.
    float driftSpeed = 6.f;
};

struct CarTuning {
    // An asset of the world the tuning was read into, shared by every car.
    GameKit::PlayerMotorVehicleArcadeSettings* motor = nullptr;
    CarBodyTuning body;
    CarAiTuning ai;
    CarFeedbackTuning feedback;
};

// Names the car layers (and the arena's) and sets which layers they touch in the world's physics.
void SetupCarLayers(Engine::World& world);

// Reads tuning from JSON text. Malformed text or a wrong value is logged (naming `source` and the
// field) and the built-in default is kept; unknown layer names add nothing.
CarTuning ParseCarTuning(Engine::World& world, std::string_view json, std::string_view source);
// The game's tuning from the assets (layers set up first); defaults with an error line when the
// file cannot be read.
CarTuning LoadCarTuning(Engine::World& world);

// Puts the car's controller on the car's root and returns it; the builder then hands it the
// car's health, descriptor and network pieces.
using CarControllerFactory = std::function<GameKit::PlayerController&(Engine::SceneObject& car)>;

template <class Controller>
CarControllerFactory AddCarController() {
    return [](Engine::SceneObject& car) -> GameKit::PlayerController& {
        return car.AddComponent<Controller>();
    };
}

// The cars' own: GameKit::NetworkPlayerController.
CarControllerFactory NetworkCarController();

// Registers "PlayerCar" (input brain) and "AiCar" (AI brain) with this tuning: networked
// templates with their identity (Net::NetworkObject on the root) and two pose streams
// (Net::NetworkTransform on the body and on the visible root), the controller the factory adds
// (NetworkCarController() when none is given) and the car's GameKit::NicknameValue (the player's
// own nickname, or its owner's online; a generated name for AI cars, from the NicknameGenerator
// that this makes when there is none). Without a room such a car acts as a local, authoritative
// car.
struct CarTemplateOptions {
    // "PlayerCar" gets the AI brain too (unattended runs); it keeps the player's paint.
    bool playerDrivesItself = false;
    // Every AI car in this car model; empty: the models in turn.
    std::string aiCarModel;
};
void RegisterCarTemplates(Engine::World& world, const CarTuning& tuning,
                          CarControllerFactory addController = {},
                          const CarTemplateOptions& options = {});

}  // namespace Content
