#pragma once

#include "engine/World.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"

// The screens a player uses around the classic match: the cover (title, level, best score,
// nickname, the play-mode buttons, options, quit), the buttons under the result, and the menu
// overlay that Esc or a gamepad's Start opens (language, back to the cover, quit).
namespace Content::MatchScreens {

// Shows `object` only while the classic flow is in `state` (hidden until then).
void ShowIn(Engine::SceneObject& object, GameplayManagerVolteka::State state);

// All three under the HUD canvas `root`; `resultPanel` gets Continue / Back.
void CreateCover(Engine::World& world, Engine::Transform& root);
void AddResultButtons(Engine::World& world, Engine::SceneObject& resultPanel);
void CreateMenu(Engine::World& world, Engine::Transform& root);

}  // namespace Content::MatchScreens
