#pragma once

#include "engine/Transform.h"
#include "engine/World.h"

// The players on the HUD: the list of name tags and the name over every car, and the names for
// cars that have no player.
namespace Content {

inline constexpr const char* kPlayerNameTagTemplate = "PlayerNameTag";
inline constexpr const char* kCarNameLabelTemplate = "CarNameLabel";
// One word per line, 3 to 12 letters.
inline constexpr const char* kNicknamesEnglishAsset = "nicknames/en.txt";
inline constexpr const char* kNicknamesFrenchAsset = "nicknames/fr.txt";
inline constexpr const char* kNicknamesGermanAsset = "nicknames/de.txt";

// The NicknameGenerator with the English, French and German word lists (English for any other
// language), kept across scene loads; nothing when one exists already.
void CreateNicknameGenerator(Engine::World& world);

// Under `hudRoot` (a HUD canvas's transform): the list of name tags at the top right, sliding in
// as cars register and out as they die, and a name label over every car where the main camera
// sees it. Registers the two templates on first use and makes sure the NicknameGenerator exists.
// Call it while building a match scene, once per HUD.
void CreatePlayerList(Engine::World& world, Engine::Transform& hudRoot);

}  // namespace Content
