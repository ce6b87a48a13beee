#pragma once

#include "engine/Transform.h"
#include "engine/World.h"

namespace Engine {
class Rigidbody;
}
namespace GameKit {
class PlayerController;
class PlayerMotorVehicleArcade;
}  // namespace GameKit

// The match scenes' sound: the audio manager with the game's sound library, the flat source that
// menus, the countdown and the local player's own events play on, a few placed sources for
// tile drops and falls, and the sounds of every car.
namespace Content::GameSounds {

// Sound names of assets/audio/sounds.json.
inline constexpr const char* kEngine = "Engine";
inline constexpr const char* kJump = "Jump";
inline constexpr const char* kLanding = "Landing";
inline constexpr const char* kBump = "Bump";
inline constexpr const char* kTileDrop = "TileDrop";
inline constexpr const char* kFall = "Fall";
inline constexpr const char* kBeep = "CountdownBeep";
inline constexpr const char* kGo = "CountdownGo";
inline constexpr const char* kWin = "Win";
inline constexpr const char* kClick = "Click";

// The manager, its flat source, the placed sources, and the listeners of tile drops and the
// start countdown of either mode.
void CreateAudioManager(Engine::World& world);

// On a car: the engine hum from `root`, its pitch following the speed, and the jump, landing,
// bump, fall and (the local player's) win.
void AddCarSounds(Engine::SceneObject& car, Engine::Transform& root,
                  GameKit::PlayerMotorVehicleArcade& motor, GameKit::PlayerController& controller,
                  Engine::Rigidbody& body);

}  // namespace Content::GameSounds
