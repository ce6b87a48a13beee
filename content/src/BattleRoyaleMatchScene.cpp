#include "content/BattleRoyaleMatchScene.h"

#include "BattleRoyaleScreens.h"

#include <cstdint>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileManager.h"
#include "camera/VirtualCamera.h"
#include "config/RemoteConfigVolteka.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "gameplay/manager/GameManager.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/LoadingScreen.h"
#include "network/NetworkManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "network/NetworkSettings.h"
#include "network/NetworkSimulation.h"
#include "network/NetworkTimerManager.h"
#include "players/ContactExplosionManager.h"
#include "players/NetworkPlayerController.h"
#include "players/NetworkVirtualCameraLocalPlayer.h"
#include "players/PlayerManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "presentation/Language.h"
#include "progression/GameModeManager.h"
#include "progression/ScoreManager.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/RenderSystem.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/NetworkTemplatePool.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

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
    manager.SetMaxPlayers(BattleRoyale::RoundSpecs::MaxPlayersValue);
    manager.SetLog(options.verbose);

    world.CreateObject("NetworkSimulation").AddComponent<GameKit::NetworkSimulation>();

    Engine::SceneObject& loading = world.CreateObject("LoadingScreen");
    auto& screen = loading.AddComponent<GameKit::LoadingScreen>();
    Engine::SceneObject& cover = Engine::UI::CreateCanvasObject(world, "Cover", 1000);
    cover.transform().SetParent(&loading.transform(), false);
    Engine::SceneObject& picture = world.CreateObject("Picture", &cover.transform());
    picture.AddComponent<Engine::UI::UIRect>().Stretch();
    screen.SetRoot(&cover);
    screen.SetRawImage(&picture.AddComponent<Engine::UI::RawImage>());

    world.CreateObject("RemoteConfig").AddComponent<RemoteConfigVolteka>();
    auto& language = world.CreateObject("Language").AddComponent<UniLocalisation::Language>();
    language.supportedLanguages = {{UniLocalisation::ESystemLanguage::English, "en"},
                                   {UniLocalisation::ESystemLanguage::French, "fr"},
                                   {UniLocalisation::ESystemLanguage::German, "de"}};
    world.DontDestroyOnLoad(language.sceneObject());
    world.CreateObject("NetworkPlayerNumbering").AddComponent<GameKit::NetworkPlayerNumbering>();
    world.CreateObject("NetworkTimerManager").AddComponent<GameKit::NetworkTimerManager>();
    world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();

    // One battle-royale mode serves offline (index 0) and online (index 1) rooms.
    Engine::SceneObject& gameObject = world.CreateObject("GameManager");
    auto& machine = gameObject.AddComponent<GameKit::GameModeStateMachine>();
    auto& mode = gameObject.AddComponent<GameModeBattleRoyale>();
    if (const std::optional<BattleRoyale::ModeSettings> authored =
            BattleRoyale::LoadModeSettings(kBattleRoyaleModeAsset)) {
        mode.SetSettings(*authored);
    }
    machine.SetStates({&mode, &mode});
    auto& identifier = world.CreateAsset<GameKit::GameModeIdentifier>();
    auto& game = gameObject.AddComponent<GameManager>();
    game.SetGameModeStateMachine(&machine);
    game.SetGameModeIdentifiers({&identifier, &identifier});
    game.SetOfflineGameModeIndex(0);
    game.SetOnlineGameModeIndex(1);
}

void CreateView(Engine::World& world) {
    Engine::SceneObject& view = world.CreateObject("Main Camera");
    view.SetTag("MainCamera");
    auto& camera = view.AddComponent<Engine::Camera>();
    camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.55f, 0.75f, 0.95f, 1.f});
    camera.SetFarClipPlane(900.f);
    view.transform().SetPosition({0.f, 90.f, -110.f});
    view.transform().LookAt({0.f, 0.f, -10.f});
    view.AddComponent<Engine::VirtualCameraBrain>();

    Engine::SceneObject& overview = world.CreateObject("Overview Camera");
    overview.transform().SetPosition({0.f, 90.f, -110.f});
    overview.transform().LookAt({0.f, 0.f, -10.f});
    auto& overviewCamera = overview.AddComponent<Engine::VirtualCamera>();
    overviewCamera.SetPriority(0);
    overviewCamera.SetFieldOfView(55.f);
    Engine::SceneObject& follow = world.CreateObject("Follow Camera");
    auto& virtualCamera = follow.AddComponent<Engine::VirtualCamera>();
    virtualCamera.SetFollowOffset({0.f, 9.f, -14.f});
    virtualCamera.SetLookAtOffset({0.f, 1.f, 0.f});
    virtualCamera.SetFieldOfView(55.f);
    follow.AddComponent<GameKit::NetworkVirtualCameraLocalPlayer>().SetCamera(&virtualCamera);

    Engine::SceneObject& sun = world.CreateObject("Sun");
    auto& light = sun.AddComponent<Engine::Light>();
    light.SetType(Engine::LightType::Directional);
    light.SetIntensity(1.1f);
    sun.transform().SetRotation(Engine::Quaternion::Euler(50.f, -30.f, 0.f));
}

void BuildScene(Engine::World& world, const BattleRoyaleSceneOptions& options) {
    if (NetworkManager::InstanceDoNotFind() == nullptr) {
        CreatePersistentManagers(world, options);
    }
    CreateView(world);

    // The mode builds the arena of each round's size on this grid.
    world.CreateObject("TileManager").AddComponent<TileManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    grid.SetTileTemplate(kTileTemplate);
    arena.AddComponent<GameKit::HexGridInstancing>().SetHexGrid(&grid);
    CreateArenaKillFloor(world, &arena.transform());

    Engine::SceneObject& game = world.CreateObject("Game");
    game.AddComponent<GameFramework::Game>();
    game.AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
    Engine::SceneObject& modeName = world.CreateObject("GameModeName");
    modeName.AddComponent<UniGameMode::GameModeManager>();
    modeName.AddComponent<NameGameMode>();
    world.CreateObject("Score").AddComponent<GameFramework::SimpleGame::ScoreManager_GameMode>();
    world.CreateObject("GameScoreManager").AddComponent<GameScoreManager>();

    auto& spawner =
        world.CreateObject("NetworkPlayerManager").AddComponent<GameKit::NetworkPlayerManager>();
    spawner.SetPlayerTemplate(kPlayerCarTemplate);
    spawner.SetAiTemplate(kAiCarTemplate);
    world.CreateObject("NetworkTemplatePool").AddComponent<GameKit::NetworkTemplatePool>();
    world.CreateObject("ContactExplosionManager").AddComponent<ContactExplosionManager>();

    BattleRoyaleScreens::CreateHud(world);
}

}  // namespace

void RegisterBattleRoyaleScene(Engine::World& world, const BattleRoyaleSceneOptions& options) {
    // Static batching needs the renderer in place before the map and the cars are built.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    RegisterCarTemplates(world, LoadCarTuning(world), AddCarController<PlayerControllerVolteka>(),
                         CarTemplateOptions{.playerDrivesItself = options.bot});
    const int index = world.scenes().Register(
        kBattleRoyaleRoundScene, [options](Engine::World& w) { BuildScene(w, options); });
    if (index != 0) {
        Engine::Log::Error("RegisterBattleRoyaleScene: the round scene must be the first scene");
    }
}

}  // namespace Content
