/*
 * Puts together the scene of a round and registers it with the world. RegisterBattleRoyaleScene
 * sets up the renderer, the tile and the car templates, then hands the world a builder for the
 * round scene. That builder runs at each load: it makes the arena, scores, spawner, HUD and input
 * anew, while the network and game managers are made only if no NetworkManager exists yet.
 */
#include "content/BattleRoyaleMatchScene.h"

#include "AdsScreens.h"
#include "BattleRoyaleRewards.h"
#include "BattleRoyaleScreens.h"
#include "InputSchemes.h"
#include "MatchSceneParts.h"

#include <cstdint>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "content/CarSkins.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "gameplay/manager/GameManager.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/NetworkManager.h"
#include "network/NetworkSettings.h"
#include "players/ContactExplosionManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "progression/GameModeManager.h"
#include "progression/ScoreManager.h"
#include "render/RenderSystem.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/NetworkTemplatePool.h"

namespace Content {

namespace {

using GameKit::NetworkManager;

// The name the per-mode best score keys on: "BestScore_BattleRoyale".
constexpr const char* kModeName = "BattleRoyale";

// Names the scene's game mode once the mode manager has taken its default.
class NameGameMode : public Engine::Component {
public:
    void OnCreate() override {
        if (UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance()) {
            modes->SetGameMode(kModeName);
        }
    }
};

void CreatePersistentManagers(Engine::World& world, const BattleRoyaleSceneOptions& options) {
    Engine::SceneObject& network = world.CreateObject("NetworkManager");
    auto& manager = network.AddComponent<NetworkManager>();
    GameKit::NetworkSettings* settings =
        GameKit::NetworkSettings::Load(world, kBattleRoyaleNetworkSettingsAsset);
    GameKit::NetworkSettings::Verify(settings);
    manager.SetNetworkSettings(settings);
    manager.SetAutoPlayOffline(options.autoPlayOffline);
    // Every client loads the rounds itself.
    manager.SetAutomaticallySyncScene(false);
    // Taken from RoundSpecs so that the room's limit and the rounds' own limit stay the same
    // number.
    manager.SetMaxPlayers(BattleRoyale::RoundSpecs::MaxPlayersValue);
    manager.SetLog(options.verbose);

    MatchSceneParts::CreateSharedServices(world);
    AdsScreens::CreateAdsServices(world);

    // One battle-royale mode serves offline (index 0) and online (index 1) rooms.
    Engine::SceneObject& gameObject = world.CreateObject("GameManager");
    auto& machine = gameObject.AddComponent<GameKit::GameModeStateMachine>();
    auto& mode = gameObject.AddComponent<GameModeBattleRoyale>();
    // If the asset cannot be loaded the mode keeps the settings it was built with;
    // SetUpBattleRoyaleMatch refuses such a run beforehand.
    if (const std::optional<BattleRoyale::ModeSettings> authored =
            BattleRoyale::LoadModeSettings(kBattleRoyaleModeAsset)) {
        mode.SetSettings(*authored);
    }
    // The states and the identifiers below are parallel lists, addressed by the two indices at the
    // end. Both slots hold the same object, so going from offline to online changes the index but
    // not the mode.
    machine.SetStates({&mode, &mode});
    auto& identifier = world.CreateAsset<GameKit::GameModeIdentifier>();
    auto& game = gameObject.AddComponent<GameManager>();
    game.SetGameModeStateMachine(&machine);
    game.SetGameModeIdentifiers({&identifier, &identifier});
    game.SetOfflineGameModeIndex(0);
    game.SetOnlineGameModeIndex(1);
}

void BuildScene(Engine::World& world, const BattleRoyaleSceneOptions& options) {
    // Marks the first build in this world: a later round finds the manager alive and skips the
    // creation. Without the test, each round would add another network manager and another game
    // mode.
    if (NetworkManager::InstanceDoNotFind() == nullptr) {
        CreatePersistentManagers(world, options);
    }
    MatchSceneParts::CreateView(world, false);
    MatchSceneParts::CreateGameHaptics(world);
    MatchSceneParts::CreateDebugSwitch(world);

    // The mode builds the arena of each round's size on this grid.
    world.CreateObject("TileManager").AddComponent<TileManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    // This template comes from RegisterTileTemplate, which therefore has to run before a round
    // scene is built.
    grid.SetTileTemplate(kTileTemplate);
    arena.AddComponent<GameKit::HexGridInstancing>().SetHexGrid(&grid);
    CreateArenaKillFloor(world, &arena.transform());

    Engine::SceneObject& game = world.CreateObject("Game");
    game.AddComponent<GameFramework::Game>();
    game.AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
    Engine::SceneObject& modeName = world.CreateObject("GameModeName");
    modeName.AddComponent<UniGameMode::GameModeManager>();
    // Has to follow GameModeManager: its OnCreate looks the manager up and overwrites the default
    // name that the manager has taken.
    modeName.AddComponent<NameGameMode>();
    world.CreateObject("Score").AddComponent<GameFramework::SimpleGame::ScoreManager_GameMode>();
    world.CreateObject("GameScoreManager").AddComponent<GameScoreManager>();
    // The player's car skin, in place before any car is built.
    CreateCarSkins(world);
    BattleRoyaleRewards::CreateRewardManagers(world);

    auto& spawner =
        world.CreateObject("NetworkPlayerManager").AddComponent<GameKit::NetworkPlayerManager>();
    // Both car templates are registered in RegisterBattleRoyaleScene, ahead of the scene; the
    // player's is set to drive itself when a bot plays.
    spawner.SetPlayerTemplate(kPlayerCarTemplate);
    spawner.SetAiTemplate(kAiCarTemplate);
    world.CreateObject("NetworkTemplatePool").AddComponent<GameKit::NetworkTemplatePool>();
    world.CreateObject("ContactExplosionManager").AddComponent<ContactExplosionManager>();

    BattleRoyaleScreens::CreateHud(world);
    InputSchemes::Create(world);
}

}  // namespace

void RegisterBattleRoyaleScene(Engine::World& world, const BattleRoyaleSceneOptions& options) {
    // Static batching needs the renderer in place before the map and the cars are built.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    RegisterCarTemplates(world, LoadCarTuning(world), AddCarController<PlayerControllerVolteka>(),
                         CarTemplateOptions{.playerDrivesItself = options.bot, .aiCarModel = {}});
    // The builder is kept and run at later loads, when the caller's options may no longer exist,
    // so it captures them by value. A reference would dangle: SetUpBattleRoyaleMatch passes a
    // local variable.
    const int index = world.scenes().Register(
        kBattleRoyaleRoundScene, [options](Engine::World& w) { BuildScene(w, options); });
    // A wrong index is reported but does not stop the setup, so no other scene may be registered
    // before this call.
    if (index != 0) {
        Engine::Log::Error("RegisterBattleRoyaleScene: the round scene must be the first scene");
    }
}

}  // namespace Content
