#pragma once

#include "engine/World.h"

// The money a battle-royale match pays: set by the match's end (its place in the last round, or
// an elimination before it) just before the level completes, so the reward screen offers it.
namespace Content::BattleRoyaleRewards {

// The money store, the reward manager and what sets its amount, in a round's scene.
void CreateRewardManagers(Engine::World& world);
// The reward beside the eliminated and match-over screens: the amount, ×3 after a sponsored
// break, then Claim (or No, thanks after a moment); under the HUD canvas `root`.
void CreateRewardPanel(Engine::World& world, Engine::Transform& root);

}  // namespace Content::BattleRoyaleRewards
