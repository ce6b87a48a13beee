#pragma once

namespace Engine {
class World;
}

namespace Content {

// The scene every round of a battle-royale match plays in, and the first scene of a
// battle-royale run (build index 0).
inline constexpr const char* kBattleRoyaleRoundScene = "BattleRoyaleRound";
// Network settings of the battle royale: offline and online it starts in the round scene.
inline constexpr const char* kBattleRoyaleNetworkSettingsAsset = "BattleRoyaleNetworkSettings";
// The mode's rounds and rules, in assets/modes.
inline constexpr const char* kBattleRoyaleModeAsset = "BattleRoyale";

struct BattleRoyaleSceneOptions {
    // The local car drives itself with the AI brain.
    bool bot = false;
    // The network manager enters the offline room at start.
    bool autoPlayOffline = true;
    bool verbose = false;
};

// Registers the tile and car templates and the round scene as build index 0. The first load
// brings the persistent managers, the game manager with its battle-royale mode among them; a
// mode asset that cannot be read leaves the mode without rounds (and says so).
void RegisterBattleRoyaleScene(Engine::World& world, const BattleRoyaleSceneOptions& options);

}  // namespace Content
