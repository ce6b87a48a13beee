#pragma once

#include "engine/World.h"

// The battle-royale match's HUD: each phase of the match (waiting, get ready, the round under way,
// qualified, eliminated, match over) shows its own screen, following the mode's state.
namespace Content::BattleRoyaleScreens {

void CreateHud(Engine::World& world);

}  // namespace Content::BattleRoyaleScreens
