#pragma once

#include "engine/World.h"

// What the match scenes of both modes build alike.
namespace Content::MatchSceneParts {

// The services every match scene's persistent managers share, after the network manager: the
// application's settings and game clock, the haptics, the network simulation, the loading
// screen, the remote configuration, the languages, the player numbering, the timers and the
// player registry.
void CreateSharedServices(Engine::World& world);

// The haptics of the game's moments (the start, the end of a level), in each scene.
void CreateGameHaptics(Engine::World& world);

// The main camera with its overview and chase cameras, and the sun. With `overviewWhenOut` the
// chase camera hands over to the overview while the local car is out or missing.
void CreateView(Engine::World& world, bool overviewWhenOut);

// The debug switch of the scene, in development builds only; before the HUD, whose debug
// elements read it as they are created.
void CreateDebugSwitch(Engine::World& world);
// What the debug switch shows under the HUD canvas `hud`: the time played so far, at the bottom
// centre (clear of the names over far cars).
void AddDebugPlayTime(Engine::World& world, Engine::Transform& hud);

}  // namespace Content::MatchSceneParts
