#pragma once

#include "engine/Geometry.h"
#include "engine/World.h"

// The menu's "Sound: on / off" button: it flips the audio manager's mute, which is kept for the
// next runs, and its label follows the flag and the language.
namespace Content::SoundButton {

void Add(Engine::World& world, Engine::Transform& panel, Engine::Vector2 anchorMin,
         Engine::Vector2 anchorMax);

}  // namespace Content::SoundButton
