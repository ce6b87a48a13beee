#pragma once

#include "engine/World.h"
#include "input/InputMappingAsset.h"

// The named-input layer of the match scenes: a mapping scheme per device (keyboard, gamepad,
// touch) read from assets/input/InputMapping.json at each scene's start, so that an edit of the
// asset plays on the next run; a broken asset is logged and the built-in schemes kept.
namespace Content::InputSchemes {

inline constexpr const char* kAsset = "input/InputMapping.json";

// The same schemes as the shipped asset.
const UniButton::InputMappingSettings& BuiltIn();

// The scene's input manager, its touch mappings reading the scene's touch controls.
void Create(Engine::World& world);

}  // namespace Content::InputSchemes
