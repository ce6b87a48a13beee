#pragma once

#include "engine/World.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"

// The money a match pays, under its result: the amount, ×3 after a sponsored break, and Claim.
namespace Content::RewardScreen {

// The currency matches pay in.
inline constexpr const char* kMoney = "Gem";

// The money store and the reward manager of a match scene.
void CreateRewardManagers(Engine::World& world);
// The reward panel under the HUD canvas `root`, shown once the match is over.
void CreateRewardPanel(Engine::World& world, Engine::Transform& root);

}  // namespace Content::RewardScreen
