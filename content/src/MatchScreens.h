#pragma once

#include "engine/World.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"

// The screens a player uses around the classic match: the cover (title, level, best score,
// nickname, the play-mode buttons, options, quit), the buttons under the result, and the menu
// overlay that Esc or a gamepad's Start opens (language, the options, back to the cover, quit).
namespace Content::MatchScreens {

// The game clock may stop now: an offline match is being played (online the others play on).
bool CanPauseTheMatch();
// The pause names of the game clock.
inline constexpr const char* kMenuPauseName = "Menu";

// Shows `object` only while the classic flow is in `state` (hidden until then).
void ShowIn(Engine::SceneObject& object, GameplayManagerVolteka::State state);

// The cover panel under `root` (the screen that shows it while the game is on its cover), which
// it returns; `resultPanel` gets Continue / Back; the menu on a canvas of its own over the HUD
// `root`.
Engine::SceneObject& CreateCover(Engine::World& world, Engine::Transform& root);
void AddResultButtons(Engine::World& world, Engine::SceneObject& resultPanel);
void CreateMenu(Engine::World& world, Engine::Transform& root);

}  // namespace Content::MatchScreens
