#include "content/ClassicMatchScene.h"

#include "AdsScreens.h"
#include "MatchSceneParts.h"
#include "MatchScreens.h"
#include "MatchUi.h"
#include "RewardScreen.h"
#include "ShareSheet.h"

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

// The HUD's live texts: the start countdown, the cars still in, and the match result.
class ClassicMatchHudText : public Engine::Component {
public:
    enum class Kind { Countdown, CarsLeft, Result, RoomName };

    ClassicMatchHudText(Kind kind, Engine::UI::Text& text, std::shared_ptr<MatchTally> tally = {})
        : kind_(kind), text_(&text), tally_(std::move(tally)) {}

    // Texts are looked up when shown, once the run's language is chosen. The result stands
    // still once shown: only a new language rewrites it.
    void OnEnable() override {
        Refresh();
        if (kind_ == Kind::Result) {
            languageChange_ = Engine::ScopedConnection<>(
                UniLocalisation::Language::onLanguageChange, [this] { Refresh(); });
        }
    }
    void OnDisable() override { languageChange_ = {}; }
    void OnFrame() override {
        if (kind_ != Kind::Result) {
            Refresh();
        }
    }

private:
    void Refresh() {
        Engine::UI::Text* text = text_.get();
        if (text == nullptr) {
            return;
        }
        switch (kind_) {
            case Kind::Countdown: {
                GameKit::NetworkTimerManager* timers = GameKit::NetworkTimerManager::Instance();
                GameKit::NetworkTimer* timer =
                    timers != nullptr ? timers->FindTimer(std::string(
                                            GameKit::NetworkCodes::TimerKey::StartRound))
                                      : nullptr;
                const std::optional<float> left =
                    timer != nullptr && timer->hasDuration() && timer->IsStartTimeSet()
                        ? timer->GetRemainingTime()
                        : std::nullopt;
                text->SetText(Replace0(Localised("Match_StartsIn"),
                                       left ? fmt::format("{:.0f}", std::ceil(*left)) : "…"));
                break;
            }
            case Kind::CarsLeft: {
                const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance();
                // Out cars leave the registry, so the most seen at once is the match's field.
                if (players != nullptr && tally_) {
                    tally_->cars = std::max(tally_->cars, players->numPlayers());
                }
                text->SetText(
                    Replace0(Localised("Match_CarsLeft"),
                             std::to_string(players != nullptr ? players->numPlayersAlive() : 0)));
                break;
            }
            case Kind::RoomName: {
                // Online, the room's name: what a friend types to join a private room.
                const Net::Client* client = GameKit::NetworkClient::Current();
                const Net::Room* room = client != nullptr && !NetworkManager::OfflineMode()
                                            ? client->currentRoom()
                                            : nullptr;
                text->SetText(room != nullptr ? Replace0(Localised("Room_Name"), room->name())
                                              : std::string());
                break;
            }
            case Kind::Result: {
                const GameScoreManager* scores = GameScoreManager::Instance();
                if (scores == nullptr) {
                    text->SetText({});
                    break;
                }
                const int rank = scores->levelCompletedRank();
                text->SetText(fmt::format(
                    "{}\n{}\n{}\n{}\n\n{}", Localised(rank == 0 ? "Match_Win" : "Match_Out"),
                    GameScoreManager::GetRankString(rank, MatchCars()),
                    GameScoreManager::GetPointsString(scores->levelCompletedScore()),
                    Replace0(Localised("Match_TotalPoints"), std::to_string(scores->bestScore())),
                    Localised("Match_PlayAgain")));
                break;
            }
        }
    }

    int MatchCars() const {
        if (tally_ && tally_->cars > 0) {
            return tally_->cars;
        }
        // Every place of the room is filled with a car when the match starts.
        const auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
        return manager != nullptr ? manager->GetMaxPlayers() : 0;
    }

    Kind kind_;
    Engine::Ref<Engine::UI::Text> text_;
    std::shared_ptr<MatchTally> tally_;
    Engine::ScopedConnection<> languageChange_;
};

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
    OnlineFailureNotice(Engine::SceneObject& panel, Engine::UI::Text& text)
        : panel_(&panel), text_(&text) {}

    void OnFrame() override {
        Engine::SceneObject* panel = panel_.get();
        Engine::UI::Text* text = text_.get();
        if (panel == nullptr || text == nullptr) {
            return;
        }
        const std::string& reason = NetworkManager::lastOnlineFailure();
        const auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
        const bool waiting =
            manager != nullptr && (manager->state() == State::PendingLocalPlayerInput ||
                                   manager->state() == State::PendingStartMatch);
        const bool show = waiting && !reason.empty() && NetworkManager::OfflineMode();
        if (show) {
            text->SetText(Replace0(Localised("Match_OnlineFailed"), reason));
        }
        if (panel->activeSelf() != show) {
            panel->SetActive(show);
        }
    }

private:
    Engine::Ref<Engine::SceneObject> panel_;
    Engine::Ref<Engine::UI::Text> text_;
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

    // Names under the screens: the cover and the menu lie over them.
    CreatePlayerList(world, root);
    MatchScreens::CreateCover(world, root);
    AddControls(world, root, State::PendingLocalPlayerInput);

    auto& countdown = AddText(world, root, "Countdown", {0.f, 0.8f}, {1.f, 0.95f}, 40,
                              TextAlignment::MiddleCenter);
    countdown.sceneObject().AddComponent<ClassicMatchHudText>(ClassicMatchHudText::Kind::Countdown,
                                                              countdown);
    ShowIn(countdown.sceneObject(), State::PendingStartMatch);
    AddControls(world, root, State::PendingStartMatch);

    // Bottom left, clear of the player list at the top right.
    auto& room = AddText(world, root, "RoomName", {0.02f, 0.02f}, {0.6f, 0.08f}, 24,
                         TextAlignment::LowerLeft);
    room.SetRaycastTarget(false);
    room.sceneObject().AddComponent<ClassicMatchHudText>(ClassicMatchHudText::Kind::RoomName, room);
    // Over the room's name once the invite has been shared.
    auto& inviteSent = AddLabel(world, root, "Room_InviteSent", {0.02f, 0.08f}, {0.6f, 0.13f}, 24,
                                TextAlignment::LowerLeft, "Room_InviteSent");
    inviteSent.SetRaycastTarget(false);
    world.CreateObject("InviteSent activator", &root)
        .AddComponent<ActivateOnlineInviteSent>()
        .SetRoot(&inviteSent.sceneObject());
    ShareSheet::AddInviteButton(world, root);

    auto& left = AddText(world, root, "CarsLeft", {0.02f, 0.88f}, {0.5f, 0.98f}, 28,
                         TextAlignment::UpperLeft);
    left.sceneObject().AddComponent<ClassicMatchHudText>(ClassicMatchHudText::Kind::CarsLeft, left,
                                                         tally);
    ShowIn(left.sceneObject(), State::Playing);

    Engine::SceneObject& resultPanel =
        AddPanel(world, root, "ResultPanel", {0.28f, 0.22f}, {0.72f, 0.8f});
    auto& result = AddText(world, resultPanel.transform(), "Result", {0.f, 0.18f}, {1.f, 1.f}, 40,
                           TextAlignment::MiddleCenter);
    result.SetRaycastTarget(false);
    result.sceneObject().AddComponent<ClassicMatchHudText>(ClassicMatchHudText::Kind::Result,
                                                           result, tally);
    resultPanel.AddComponent<RestartKeys>();
    MatchScreens::AddResultButtons(world, resultPanel);
    ShowIn(resultPanel, State::LevelCompleted);
    RewardScreen::CreateRewardPanel(world, root);

    Engine::SceneObject& failurePanel =
        AddPanel(world, root, "OnlineFailure", {0.43f, 0.84f}, {0.97f, 0.96f});
    auto& failure = AddText(world, failurePanel.transform(), "OnlineFailureText", {0.03f, 0.f},
                            {0.97f, 1.f}, 26, TextAlignment::MiddleCenter);
    failure.SetRaycastTarget(false);
    failurePanel.SetActive(false);
    world.CreateObject("OnlineFailureNotice", &root)
        .AddComponent<OnlineFailureNotice>(failurePanel, failure);

    App::AddFrameInfo(canvasObject);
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
}

}  // namespace

void RegisterClassicMatchScene(Engine::World& world, const ClassicMatchSceneOptions& options) {
    // Static batching needs the renderer in place before the map and the cars are built.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    RegisterCarTemplates(world, LoadCarTuning(world), AddCarController<PlayerControllerVolteka>(),
                         CarTemplateOptions{.playerDrivesItself = options.bot});
    const int index = world.scenes().Register(
        kClassicMatchScene, [options](Engine::World& w) { BuildScene(w, options); });
    if (index != 0) {
        Engine::Log::Error("RegisterClassicMatchScene: the classic match must be the first scene");
    }
}

}  // namespace Content
