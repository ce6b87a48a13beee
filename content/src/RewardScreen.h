#pragma once

#include <string>

#include "engine/World.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"

// The money a match pays, under its result: the amount, ×3 after a sponsored break, and Claim;
// beside it the car skin that completed matches earn.
namespace Content::RewardScreen {

// The currency matches pay in.
inline constexpr const char* kMoney = "Gem";

// The id of the car skin completed matches earn now ("" when none is left).
std::string SkinToReward();

// The money store and the money's reward manager of a match scene.
void CreateMoneyRewardManagers(Engine::World& world);
// Those and the skin reward manager over the car skins of CreateCarSkins.
void CreateRewardManagers(Engine::World& world);
// The amount, ×3 until a sponsored break ran to its end, then Claim; No, thanks after a moment.
// Shown wherever it is placed: its caller decides when.
Engine::SceneObject& CreateMoneyPanel(Engine::World& world, Engine::Transform& root,
                                      Engine::Vector2 anchorMin, Engine::Vector2 anchorMax);
// The reward panel under the HUD canvas `root`, shown once the match is over, with the skin
// panel beside the result.
void CreateRewardPanel(Engine::World& world, Engine::Transform& root);
// The progress toward the next car skin; once it is unlocked, Get it (a sponsored break), then
// Claim, or No, thanks after a moment.
void CreateSkinRewardPanel(Engine::World& world, Engine::Transform& root);

}  // namespace Content::RewardScreen
