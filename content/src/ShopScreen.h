#pragma once

#include "engine/Geometry.h"
#include "engine/World.h"

// The car shop of the cover: every skin of the catalog in a scrolling list (its paint, model,
// price and lock state) beside a turning preview of the entry in focus. A locked entry is paid
// for a click at a time; an owned one is worn; the one worn closes the shop.
namespace Content::ShopScreen {

inline constexpr const char* kShopName = "Cars";
// Only the preview camera draws this layer; the match's cameras leave it out.
inline constexpr int kPreviewLayer = 13;

// The shop's screen under the HUD `root` (over the cover `coverPanel`, which it hides while it
// is open), its shop manager and the unlock effects. Needs the scene's skin manager.
void Create(Engine::World& world, Engine::Transform& root, Engine::SceneObject& coverPanel);
// The cover's Shop button and money, in `panel` at the given anchors.
void AddShopButton(Engine::World& world, Engine::Transform& panel, Engine::Vector2 anchorMin,
                   Engine::Vector2 anchorMax);
void AddMoney(Engine::World& world, Engine::Transform& panel, Engine::Vector2 anchorMin,
              Engine::Vector2 anchorMax);

}  // namespace Content::ShopScreen
