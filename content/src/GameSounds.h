#pragma once

#include "engine/World.h"

// The match scenes' sound: the audio manager with the game's sound library and the flat source
// that menus and the countdown play on.
namespace Content::GameSounds {

// Sound names of assets/audio/sounds.json.
inline constexpr const char* kEngine = "Engine";
inline constexpr const char* kJump = "Jump";
inline constexpr const char* kLanding = "Landing";
inline constexpr const char* kBump = "Bump";
inline constexpr const char* kTileDrop = "TileDrop";
inline constexpr const char* kFall = "Fall";
inline constexpr const char* kBeep = "CountdownBeep";
inline constexpr const char* kGo = "CountdownGo";
inline constexpr const char* kWin = "Win";
inline constexpr const char* kClick = "Click";

void CreateAudioManager(Engine::World& world);

}  // namespace Content::GameSounds
