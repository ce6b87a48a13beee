#pragma once

#include "engine/Geometry.h"
#include "engine/World.h"

// The mode picker: Classic / Battle royale toggles; picking the other mode stores it (as --mode
// does) and starts the game again in it.
namespace Content::ModePicker {

void Add(Engine::World& world, Engine::Transform& parent, Engine::Vector2 anchorMin,
         Engine::Vector2 anchorMax);

}  // namespace Content::ModePicker
