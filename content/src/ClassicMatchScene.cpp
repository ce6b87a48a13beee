#include "content/ClassicMatchScene.h"

#include "AdsScreens.h"
#include "InputSchemes.h"
#include "MatchSceneParts.h"
#include "MatchScreens.h"
#include "MatchUi.h"
#include "PolledTextToken.h"
#include "RewardScreen.h"
#include "ScreenFade.h"
#include "ShareSheet.h"
#include "ShopScreen.h"
#include "TouchControls.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adsevents/FizzloSDKTrackEvents.h"
#include "analytics/NetworkAnalyticsManager.h"
#include "app/DisplayOptions.h"
#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "content/CarSkins.h"
#include "content/ClassicMatch.h"
#include "content/PlayerListContent.h"
#include "core/StringUtils.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "framework/GameScreenButton.h"
#include "gameplay/links/ActivateOnlineInviteSent.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "gameplay/volteka/GameplayManagerStateActivator.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "network/NetworkManager.h"
#include "network/NetworkSettings.h"
#include "network/NetworkTimer.h"
#include "network/NetworkTimerManager.h"
#include "players/ContactExplosionManager.h"
#include "players/PlayerManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"
#include "presentation/LocalisedTextFormatter.h"
#include "presentation/activation/GameStateActivators.h"
#include "progression/GameModeManager.h"
#include "progression/LevelManager.h"
#include "progression/ScoreManager.h"
#include "render/RenderSystem.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/NetworkTemplatePool.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Text.h"

namespace Content {

namespace {

using GameKit::NetworkManager;
using State = GameplayManagerVolteka::State;
using Engine::Vector2;
using namespace Content::MatchUi;
using Content::MatchScreens::ShowIn;

// What the HUD learns about the match under way: the cars it had, for the places of the result.
struct MatchTally {
    int cars = 0;
};

Engine::Ref<GameKit::TextToken> TokenRef(GameKit::TextToken& token) {
    return Engine::Ref<GameKit::TextToken>(&token);
}

// The places of the result count the cars the match had: out cars leave the registry, so the
// most seen at once while it is played.
class CountCars : public Engine::Component {
public:
    explicit CountCars(std::shared_ptr<MatchTally> tally) : tally_(std::move(tally)) {}
    void OnFrame() override {
        if (const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance()) {
            tally_->cars = std::max(tally_->cars, players->numPlayers());
        }
    }

private:
    std::shared_ptr<MatchTally> tally_;
};

int MatchCars(const MatchTally& tally) {
    if (tally.cars > 0) {
        return tally.cars;
    }
    // Every place of the room is filled with a car when the match starts.
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->GetMaxPlayers() : 0;
}

// Whole seconds left of the start countdown, "…" until the room has set it.
std::string CountdownSeconds() {
    GameKit::NetworkTimerManager* timers = GameKit::NetworkTimerManager::Instance();
    GameKit::NetworkTimer* timer =
        timers != nullptr
            ? timers->FindTimer(std::string(GameKit::NetworkCodes::TimerKey::StartRound))
            : nullptr;
    const std::optional<float> left =
        timer != nullptr && timer->hasDuration() && timer->IsStartTimeSet()
            ? timer->GetRemainingTime()
            : std::nullopt;
    return left ? fmt::format("{:.0f}", std::ceil(*left)) : "…";
}

// Online, the room's name: what a friend types to join a private room. Nothing offline.
std::string RoomName() {
    const Net::Client* client = GameKit::NetworkClient::Current();
    const Net::Room* room =
        client != nullptr && !NetworkManager::OfflineMode() ? client->currentRoom() : nullptr;
    return room != nullptr ? room->name() : std::string();
}

// Won or out, as the result is shown.
class ResultHeadline : public Engine::Component {
public:
    explicit ResultHeadline(UniLocalisation::LocalisedTextToken& token) : token_(&token) {}
    void OnEnable() override {
        const GameScoreManager* scores = GameScoreManager::Instance();
        if (UniLocalisation::LocalisedTextToken* token = token_.get(); token && scores) {
            token->SetLocalisationID(scores->levelCompletedRank() == 0 ? "Match_Win" : "Match_Out");
        }
    }

private:
    Engine::Ref<UniLocalisation::LocalisedTextToken> token_;
};

// The result, in the selected language: won or out, the place, the points, the running total
// and how to play again. It stands still once shown; a new language rewrites it.
void AddResultText(Engine::World& world, Engine::SceneObject& panel,
                   std::shared_ptr<MatchTally> tally) {
    using UniLocalisation::LocalisedTextToken;
    auto& headline = panel.AddComponent<LocalisedTextToken>();
    panel.AddComponent<ResultHeadline>(headline);
    auto& place = panel.AddComponent<PolledTextToken>([tally] {
        const GameScoreManager* scores = GameScoreManager::Instance();
        return scores == nullptr ? std::string()
                                 : GameScoreManager::GetRankString(scores->levelCompletedRank(),
                                                                   MatchCars(*tally));
    });
    auto& points = panel.AddComponent<PolledTextToken>([] {
        const GameScoreManager* scores = GameScoreManager::Instance();
        return scores == nullptr ? std::string()
                                 : GameScoreManager::GetPointsString(scores->levelCompletedScore());
    });
    auto& best = panel.AddComponent<PolledTextToken>([] {
        const GameScoreManager* scores = GameScoreManager::Instance();
        return scores == nullptr ? std::string() : std::to_string(scores->bestScore());
    });
    auto& total = panel.AddComponent<UniLocalisation::LocalisedFormatToken>();
    total.localisedText.localisationID = "Match_TotalPoints";
    total.tokens = {TokenRef(best)};
    auto& again = panel.AddComponent<LocalisedTextToken>();
    again.SetLocalisationID("Match_PlayAgain");
    auto& result = AddFormatted(
        world, panel.transform(), "Result", {0.f, 0.18f}, {1.f, 1.f}, 40,
        Engine::UI::TextAlignment::MiddleCenter, "Match_Result",
        {TokenRef(headline), TokenRef(place), TokenRef(points), TokenRef(total), TokenRef(again)});
    result.SetRaycastTarget(false);
}

// Space acts as a tap on the game screen once the result is up (Return and a gamepad's A press
// the focused Continue). Only a press that begins after the result appeared counts: the Space of
// a jump in the match's last moment must not restart it.
class RestartKeys : public Engine::Component {
public:
    static constexpr Engine::KeyCode kKeys[] = {Engine::KeyCode::Space};

    void OnEnable() override {
        shownAtFrame_ = Engine::Time::frameCount();
        held_.reset();
    }
    void OnDisable() override { held_.reset(); }

    void OnFrame() override {
        GameFramework::GameScreenButton* button = GameFramework::GameScreenButton::Instance();
        if (button == nullptr) {
            return;
        }
        if (held_.has_value()) {
            if (!Engine::Input::GetKey(*held_)) {
                held_.reset();
                button->TriggerUp();
            }
            return;
        }
        // The frame the result appeared in is still the match's: its presses came before.
        if (Engine::Time::frameCount() <= shownAtFrame_) {
            return;
        }
        for (const Engine::KeyCode key : kKeys) {
            if (Engine::Input::GetKeyDown(key)) {
                held_ = key;
                button->TriggerDown();
                return;
            }
        }
    }

private:
    std::int64_t shownAtFrame_ = 0;
    std::optional<Engine::KeyCode> held_;
};

// Tells a player whose online attempt fell back offline why, while the offline match waits to
// start.
class OnlineFailureNotice : public Engine::Component {
public:
    explicit OnlineFailureNotice(Engine::SceneObject& panel) : panel_(&panel) {}

    void OnFrame() override {
        Engine::SceneObject* panel = panel_.get();
        if (panel == nullptr) {
            return;
        }
        const std::string& reason = NetworkManager::lastOnlineFailure();
        const auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
        const bool waiting =
            manager != nullptr && (manager->state() == State::PendingLocalPlayerInput ||
                                   manager->state() == State::PendingStartMatch);
        const bool show = waiting && !reason.empty() && NetworkManager::OfflineMode();
        if (panel->activeSelf() != show) {
            panel->SetActive(show);
        }
    }

private:
    Engine::Ref<Engine::SceneObject> panel_;
};

// The controls and the goal, on a panel of its own, while the match waits to start.
void AddControls(Engine::World& world, Engine::Transform& root, State state) {
    Engine::SceneObject& panel = AddPanel(world, root, "Controls", {0.43f, 0.04f}, {0.97f, 0.16f});
    AddLabel(world, panel.transform(), "ControlsText", {0.03f, 0.f}, {0.97f, 1.f}, 30,
             Engine::UI::TextAlignment::MiddleCenter, "Match_Controls");
    ShowIn(panel, state);
}

void CreateHud(Engine::World& world) {
    Engine::SceneObject& canvasObject = Engine::UI::CreateCanvasObject(world, "HUD", 10);
    auto* canvas = canvasObject.GetComponent<Engine::UI::Canvas>();
    canvas->SetReferenceResolution({1280.f, 720.f});
    Engine::Transform& root = canvasObject.transform();
    using Engine::UI::TextAlignment;
    auto tally = std::make_shared<MatchTally>();
    // First, so that it lies under every other element: a tap that hits no button lands on it.
    GameFramework::CreateGameScreenButtonObject(canvasObject).handleRestart = true;
    TouchControls::Create(world, root);

    // Names under the screens: the cover and the menu lie over them.
    CreatePlayerList(world, root);

    // The screens follow the game's state, each fading in and out: the cover, the match under
    // way (its countdown and counters follow the flow's own states within it) and the result.
    ScreenFade::Controller& coverScreen = ScreenFade::CreateRoot(world, root, "CoverScreen");
    Engine::Transform& cover = coverScreen.sceneObject().transform();
    Engine::SceneObject& coverPanel = MatchScreens::CreateCover(world, cover);
    AddControls(world, cover, State::PendingLocalPlayerInput);

    ScreenFade::Controller& playScreen = ScreenFade::CreateRoot(world, root, "PlayScreen");
    Engine::Transform& play = playScreen.sceneObject().transform();
    auto& secondsLeft = playScreen.sceneObject().AddComponent<PolledTextToken>(CountdownSeconds);
    auto& countdown =
        AddFormatted(world, play, "Countdown", {0.f, 0.8f}, {1.f, 0.95f}, 40,
                     TextAlignment::MiddleCenter, "Match_StartsIn", {TokenRef(secondsLeft)});
    ShowIn(countdown.sceneObject(), State::PendingStartMatch);
    AddControls(world, play, State::PendingStartMatch);
    auto& carsLeft = playScreen.sceneObject().AddComponent<PolledTextToken>([] {
        const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance();
        return std::to_string(players != nullptr ? players->numPlayersAlive() : 0);
    });
    auto& left = AddFormatted(world, play, "CarsLeft", {0.02f, 0.88f}, {0.5f, 0.98f}, 28,
                              TextAlignment::UpperLeft, "Match_CarsLeft", {TokenRef(carsLeft)});
    left.sceneObject().AddComponent<CountCars>(tally);
    ShowIn(left.sceneObject(), State::Playing);

    // Bottom left, clear of the player list at the top right.
    auto& roomName = canvasObject.AddComponent<PolledTextToken>(RoomName);
    AddFormatted(world, root, "RoomName", {0.02f, 0.02f}, {0.6f, 0.08f}, 24,
                 TextAlignment::LowerLeft, "Room_Name", {TokenRef(roomName)});
    // Over the room's name once the invite has been shared.
    auto& inviteSent = AddLabel(world, root, "Room_InviteSent", {0.02f, 0.08f}, {0.6f, 0.13f}, 24,
                                TextAlignment::LowerLeft, "Room_InviteSent");
    inviteSent.SetRaycastTarget(false);
    world.CreateObject("InviteSent activator", &root)
        .AddComponent<ActivateOnlineInviteSent>()
        .SetRoot(&inviteSent.sceneObject());
    ShareSheet::AddInviteButton(world, root, [] {
        const auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
        return manager != nullptr && (manager->state() == State::PendingLocalPlayerReady ||
                                      manager->state() == State::PendingStartMatch);
    });

    ScreenFade::Controller& resultScreen = ScreenFade::CreateRoot(world, root, "ResultScreen");
    Engine::SceneObject& resultPanel = AddPanel(world, resultScreen.sceneObject().transform(),
                                                "ResultPanel", {0.28f, 0.22f}, {0.72f, 0.8f});
    AddResultText(world, resultPanel, tally);
    resultPanel.AddComponent<RestartKeys>();
    MatchScreens::AddResultButtons(world, resultPanel);

    // Cover 0, play 1, game over 2, level completed 3; after the screens, so that their
    // controllers exist when it sets the first state.
    UniActivation::Activator& screens = ScreenFade::CreateActivator(
        world, root, "Screens", {&coverScreen, &playScreen, &resultScreen, &resultScreen});
    Engine::SceneObject& follow = world.CreateObject("Screens follow the game", &root);
    follow.SetActive(false);
    follow.AddComponent<GameFramework::SimpleGame::ActivatorController_GameState>().activator =
        Engine::Ref<UniActivation::Activator>(&screens);
    follow.SetActive(true);
    RewardScreen::CreateRewardPanel(world, root);

    Engine::SceneObject& failurePanel =
        AddPanel(world, root, "OnlineFailure", {0.43f, 0.84f}, {0.97f, 0.96f});
    Engine::SceneObject& notice = world.CreateObject("OnlineFailureNotice", &root);
    auto& reason =
        notice.AddComponent<PolledTextToken>([] { return NetworkManager::lastOnlineFailure(); });
    AddFormatted(world, failurePanel.transform(), "OnlineFailureText", {0.03f, 0.f}, {0.97f, 1.f},
                 26, TextAlignment::MiddleCenter, "Match_OnlineFailed", {TokenRef(reason)});
    failurePanel.SetActive(false);
    notice.AddComponent<OnlineFailureNotice>(failurePanel);

    // Over every other element of the HUD while it is open.
    ShopScreen::Create(world, root, coverPanel);
    App::AddFrameInfo(canvasObject);
    MatchSceneParts::AddDebugPlayTime(world, root);
    MatchScreens::CreateMenu(world, root);
    ShareSheet::CreateDialog(world, root);
    AdsScreens::CreateBreakScreen(world);
    // Pointers reach the screens through the scene's own event system.
    Engine::UI::CreateEventSystemObject(world);
}

void CreatePersistentManagers(Engine::World& world, const ClassicMatchSceneOptions& options) {
    Engine::SceneObject& network = world.CreateObject("NetworkManager");
    auto& manager = network.AddComponent<NetworkManager>();
    GameKit::NetworkSettings* settings =
        GameKit::NetworkSettings::Load(world, kClassicNetworkSettingsAsset);
    GameKit::NetworkSettings::Verify(settings);
    manager.SetNetworkSettings(settings);
    manager.SetAutoPlayOffline(options.autoPlayOffline);
    manager.SetMaxPlayers(
        static_cast<std::uint8_t>(GameplayManagerVolteka::ClampNumPlayers(options.numPlayers)));
    manager.SetLog(options.verbose);

    MatchSceneParts::CreateSharedServices(world);
    AdsScreens::CreateAdsServices(world);
    world.CreateObject("NetworkAnalyticsManager").AddComponent<GameKit::NetworkAnalyticsManager>();
    // A card may come between matches (the SDK paces them), never before the first.
    world.CreateObject("NotifyInterstitialOpportunity")
        .AddComponent<GameKit::NotifyInterstitialOpportunityOnLoadGame>();
}

void BuildScene(Engine::World& world, const ClassicMatchSceneOptions& options) {
    if (NetworkManager::InstanceDoNotFind() == nullptr) {
        CreatePersistentManagers(world, options);
    }
    MatchSceneParts::CreateView(world, true);
    MatchSceneParts::CreateGameHaptics(world);
    MatchSceneParts::CreateDebugSwitch(world);

    world.CreateObject("TileManager").AddComponent<TileManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    grid.SetTileTemplate(kTileTemplate);
    arena.AddComponent<GameKit::HexGridInstancing>().SetHexGrid(&grid);
    CreateArenaKillFloor(world, &arena.transform());

    Engine::SceneObject& game = world.CreateObject("Game");
    game.AddComponent<GameFramework::Game>();
    game.AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
    world.CreateObject("Score").AddComponent<GameFramework::SimpleGame::ScoreManager>();
    world.CreateObject("GameScoreManager").AddComponent<GameScoreManager>();
    // The player's car skin, in place before any car is built.
    CreateCarSkins(world);
    // Each completed match counts as a level; the cover shows the one to play.
    world.CreateObject("LevelManager")
        .AddComponent<GameFramework::SimpleGame::LevelManager>()
        .leveling = true;
    RewardScreen::CreateRewardManagers(world);
    // The mode the cover's picker shows as chosen.
    world.CreateObject("GameModeName").AddComponent<UniGameMode::GameModeManager>();
    world.CreateObject("TrackEvents").AddComponent<FizzloGameKit::FizzloSDKTrackEvents>();

    auto& spawner =
        world.CreateObject("NetworkPlayerManager").AddComponent<GameKit::NetworkPlayerManager>();
    spawner.SetPlayerTemplate(kPlayerCarTemplate);
    spawner.SetAiTemplate(kAiCarTemplate);
    world.CreateObject("NetworkTemplatePool").AddComponent<GameKit::NetworkTemplatePool>();
    world.CreateObject("ContactExplosionManager").AddComponent<ContactExplosionManager>();

    auto& manager = world.CreateObject("GameplayManager").AddComponent<GameplayManagerVolteka>();
    manager.SetHexGrid(&grid);
    manager.SetMapSize(options.mapSize);
    manager.SetNumPlayers(options.numPlayers);

    CreateHud(world);
    InputSchemes::Create(world);
}

}  // namespace

void RegisterClassicMatchScene(Engine::World& world, const ClassicMatchSceneOptions& options) {
    // Static batching needs the renderer in place before the map and the cars are built.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    RegisterCarTemplates(world, LoadCarTuning(world), AddCarController<PlayerControllerVolteka>(),
                         CarTemplateOptions{.playerDrivesItself = options.bot, .aiCarModel = {}});
    const int index = world.scenes().Register(
        kClassicMatchScene, [options](Engine::World& w) { BuildScene(w, options); });
    if (index != 0) {
        Engine::Log::Error("RegisterClassicMatchScene: the classic match must be the first scene");
    }
}

}  // namespace Content
