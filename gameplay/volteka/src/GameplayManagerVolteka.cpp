/*
 * Runs one match as a state machine: OnFrame polls for the condition that ends the current state,
 * ChangeState does the entry work of the next, and room callbacks feed in joins, losses and car
 * fates. The normal path leads through Loading and PendingLocalPlayerReady to Playing, with a
 * countdown or a wait for steering in between when one applies, and ends in LevelCompleted.
 * Failures go to Error, which leads only to Rebooting. The master mirrors its state into a room
 * property that late joiners and the ranking depend on.
 */
#include "gameplay/volteka/GameplayManagerVolteka.h"

#include <algorithm>
#include <string>
#include <vector>

#include "arena/HexGrid.h"
#include "core/Logger.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "network/NetworkPlayerNumbering.h"
#include "network/NetworkTimer.h"
#include "network/NetworkTimerManager.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/PlayerSpawnerManager.h"

using GameKit::NetworkManager;
using GameKit::NetworkPlayerController;
using GameKit::NetworkPlayerManager;
using GameKit::NetworkPlayerNumbering;
using GameKit::Logger::Log;
using GameKit::Logger::LogError;
using GameKit::Logger::LogWarning;
using State = GameplayManagerVolteka::State;

namespace {

constexpr std::string_view kStateKey = NetworkCodesVolteka::Property::State;
constexpr std::string_view kMapSizeKey = NetworkCodesVolteka::Property::MapSize;
constexpr std::uint8_t kCarOut = NetworkCodesVolteka::Event::CarOut;
constexpr std::uint8_t kCarSurvived = NetworkCodesVolteka::Event::CarSurvived;
// A fate stamped further ahead of this client's estimate of the service clock than two clients'
// estimates can differ is forged.
constexpr std::int32_t kMaxFateAheadMs = 2000;

Net::Client* Client() {
    return GameKit::NetworkClient::Current();
}

Net::Room* CurrentRoom() {
    Net::Client* client = Client();
    return client != nullptr ? client->currentRoom() : nullptr;
}

bool IsMasterClient() {
    Net::Client* client = Client();
    return client != nullptr && client->isMasterClient();
}

// None for a car that is not a network car as well as for one without a view id; the callers skip
// both.
std::optional<std::int32_t> ViewIdOf(const GameKit::PlayerController& car) {
    const auto* network = dynamic_cast<const NetworkPlayerController*>(&car);
    return network != nullptr ? network->networkObjectViewID() : std::nullopt;
}

// Signed distance from b to a on a 32-bit clock that wraps. The subtraction is unsigned because
// signed overflow is undefined: a = -2147483648 and b = 2147483647 give 1, so a is one tick later
// although it compares as smaller. The result holds while the two are less than 2^31 ticks apart.
std::int32_t WrappedDifference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::string_view ToString(State state) {
    switch (state) {
        case State::None:
            return "None";
        case State::Loading:
            return "Loading";
        case State::PendingLocalPlayerReady:
            return "PendingLocalPlayerReady";
        case State::PendingLocalPlayerInput:
            return "PendingLocalPlayerInput";
        case State::PendingStartMatch:
            return "PendingStartMatch";
        case State::Playing:
            return "Playing";
        case State::LevelCompleted:
            return "LevelCompleted";
        case State::Error:
            return "Error";
        case State::Rebooting:
            return "Rebooting";
    }
    // Reached by a value outside the enum, which GetMasterState can return because it casts
    // whatever byte the room holds.
    return "Unknown";
}

void GameplayManagerVolteka::SetHexGrid(GameKit::HexGrid* grid) {
    _hexGrid = Engine::Ref(grid);
}

// Applied to the size the creator publishes and again to the size read from the room, so the grid
// is built within 10 to 100 whatever the property says: 5 becomes 10 and 250 becomes 100.
int GameplayManagerVolteka::ClampMapSize(int value) {
    return std::clamp(value, MapSizeMin, MapSizeMax);
}

int GameplayManagerVolteka::ClampNumPlayers(int value) {
    return std::clamp(value, NumPlayersMin, NumPlayersMax);
}

int GameplayManagerVolteka::Get_startMatchDuration(bool online) const {
    if (!online) {
        // Zero tells TryChangeState to skip the countdown; offline the match waits for steering
        // instead.
        return 0;
    }
    if (_remoteConfig == nullptr) {
        LogError(this, "Get_startMatchDuration: null remoteConfig");
        return RemoteConfigVolteka::Settings{}.OnlineStartMatchDuration;
    }
    return _remoteConfig->OnlineStartMatchDuration;
}

bool GameplayManagerVolteka::IsConnectedAndReadyOnline() const {
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "IsConnectedAndReadyOnline: not IsConnectedAndReady");
        return false;
    }
    return !NetworkManager::OfflineMode();
}

int GameplayManagerVolteka::GetMaxPlayers() const {
    const Net::Room* room = CurrentRoom();
    // Outside a room the answer is 1, a match of this client alone.
    return room != nullptr ? room->maxPlayers() : 1;
}

bool GameplayManagerVolteka::IsRoomJoinAllowed(State state) {
    // Asked about this client's own state when the master opens or closes the room, and about the
    // master's published state when a client joins. PendingLocalPlayerInput is absent because only
    // offline matches enter it.
    return state == State::Loading || state == State::PendingLocalPlayerReady ||
           state == State::PendingStartMatch;
}

// ---- set-up and tear-down

void GameplayManagerVolteka::OnSingletonAwake() {
    NetworkGameplayManager::OnSingletonAwake();
    if (!_registerStaticOnSceneLoaded) {
        // Kept for the flows that hook scene loads; nothing to do here yet.
        _registerStaticOnSceneLoaded = true;
        // Added once for all instances and not removed with any of them; the handler captures
        // nothing, so it can outlive the manager.
        world().scenes().sceneLoaded.Add([](Engine::Scene) {});
    }
    _remoteConfig = RemoteConfigVolteka::GetSettings();
    if (_remoteConfig == nullptr) {
        LogError(this, "OnSingletonAwake: null remoteConfig");
    }
    GameFramework::Game::overrideLoadScene = [self = Engine::Ref(this)] {
        if (GameplayManagerVolteka* manager = self.get()) {
            manager->OnLoadScene();
        }
    };
    // Lets OnSingletonDestroy empty the static slot only if this object filled it.
    _overrideLoadSceneSet = true;
    _rebootToken = NetworkManager::onReboot.Add(
        [self = Engine::Ref(this)](const NetworkManager::RebootContext&) {
            if (GameplayManagerVolteka* manager = self.get()) {
                manager->OnReboot();
            }
        });
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->onRebootGetLoadingScreenCommand = [](NetworkManager::PlayMode) {
            return std::optional(NetworkManager::LoadingScreenCommand::ShowScreenshot);
        };
    }
    // The reference is kept so that OnSingletonDestroy unsubscribes from the same player manager,
    // and can tell when that one is already gone.
    _playerManager = Engine::Ref(GameKit::PlayerManager::Instance());
    if (GameKit::PlayerManager* players = _playerManager.get()) {
        _playerAddedToken = players->onPlayerAdded.Add([](GameKit::PlayerController&) {});
        _playerRemovedToken = players->onPlayerRemoved.Add(
            [self = Engine::Ref(this)](GameKit::PlayerController& car) {
                if (GameplayManagerVolteka* manager = self.get()) {
                    manager->OnCarRemoved(car);
                }
            });
    }
    // This event is static, shared by all cars, so it is subscribed and removed whether or not
    // there is a player manager.
    _playerDeadToken = GameKit::PlayerController::onPlayerDead.Add(
        [self = Engine::Ref(this)](GameKit::PlayerController& car) {
            if (GameplayManagerVolteka* manager = self.get()) {
                manager->OnCarDead(car);
            }
        });
    if (GameKit::NetworkTimerManager* timers = GameKit::NetworkTimerManager::Instance()) {
        // The property that holds this timer's start is read again in OnCarFateEvent, where it
        // marks the earliest time a fate can carry.
        _startMatchTimer = Engine::Ref(timers->GetOrCreateTimer(
            std::string(GameKit::NetworkCodes::TimerKey::StartRound),
            std::string(GameKit::NetworkCodes::Property::StartRoundTimerStartTimestamp)));
    }
}

void GameplayManagerVolteka::OnSingletonDestroy() {
    if (_overrideLoadSceneSet) {
        GameFramework::Game::overrideLoadScene = nullptr;
        _overrideLoadSceneSet = false;
    }
    NetworkManager::onReboot.Remove(_rebootToken);
    if (NetworkManager* network = NetworkManager::InstanceDoNotFind()) {
        network->onRebootGetLoadingScreenCommand = nullptr;
    }
    if (GameKit::PlayerManager* players = _playerManager.get()) {
        players->onPlayerAdded.Remove(_playerAddedToken);
        players->onPlayerRemoved.Remove(_playerRemovedToken);
    }
    GameKit::PlayerController::onPlayerDead.Remove(_playerDeadToken);
    _rebootToken = _playerAddedToken = _playerRemovedToken = _playerDeadToken = 0;
    _playerManager = {};
    NetworkGameplayManager::OnSingletonDestroy();
}

// ---- per frame

void GameplayManagerVolteka::OnFrame() {
    // The state is examined before the map is built, so an arena finished in this frame lets the
    // local car spawn in the next one.
    TryChangeState();
    if (_state == State::Loading) {
        const Net::Room* room = CurrentRoom();
        // Tried on each frame of Loading, because the map size may not be there on the first.
        // TryGenerateMap returns at once while the property is missing.
        TryGenerateMap(room != nullptr ? &room->customProperties() : nullptr);
    }
}

bool GameplayManagerVolteka::ConnectionFails() const {
    // A false result also promises that Client() and CurrentRoom() are not null; the branches of
    // TryChangeState use both without another check.
    return !NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr;
}

void GameplayManagerVolteka::TryChangeState() {
    switch (_state) {
        case State::Loading: {
            if (ConnectionFails()) {
                ChangeState(State::Error);
                return;
            }
            const Net::Client* client = Client();
            // Both are needed before the spawn: the arena supplies the layout of the circle, and
            // the player number picks the place on it. Until then the state just waits.
            if (isLoaded() && NetworkPlayerNumbering::GetPlayerNumber(client->localPlayer())) {
                if (SpawnLocalPlayer()) {
                    ChangeState(State::PendingLocalPlayerReady);
                } else {
                    LogError(this, "TryChangeState: SpawnLocalPlayer failed");
                    ChangeState(State::Error);
                }
            } else if (NetworkPlayerNumbering::InstanceDoNotFind() == nullptr) {
                // Without the numbering object no number could arrive, so this fails instead of
                // waiting on.
                LogError(this, "TryChangeState: missing NetworkPlayerNumbering");
                ChangeState(State::Error);
            }
            return;
        }
        case State::PendingLocalPlayerReady: {
            if (ConnectionFails()) {
                ChangeState(State::Error);
                return;
            }
            if (isLocalPlayerReady()) {
                const bool online = !NetworkManager::OfflineMode();
                // Kept in a member because ChangeState sets the timer from it when it enters
                // PendingStartMatch. An online duration of 5 starts the countdown, an online 0
                // goes straight to Playing, and offline the value is 0 and the wait for steering
                // follows.
                _pendingStartMatchDuration = Get_startMatchDuration(online);
                if (_pendingStartMatchDuration > 0) {
                    ChangeState(State::PendingStartMatch);
                } else if (online) {
                    ChangeState(State::Playing);
                } else {
                    ChangeState(State::PendingLocalPlayerInput);
                }
            }
            return;
        }
        case State::PendingLocalPlayerInput: {
            if (ConnectionFails()) {
                ChangeState(State::Error);
                return;
            }
            NetworkPlayerController* local = NetworkPlayerController::localPlayer();
            if (local == nullptr) {
                ChangeState(State::Error);
                return;
            }
            const GameKit::PlayerActions& actions = local->actions();
            // Any steering at all counts, there is no dead zone here.
            if (actions.horizontal != 0.f || actions.vertical != 0.f) {
                ChangeState(State::Playing);
            }
            return;
        }
        case State::PendingStartMatch: {
            if (ConnectionFails()) {
                ChangeState(State::Error);
                return;
            }
            // No answer, such as a start time that has not reached this client, means keep
            // waiting, not expired.
            if (HasStartMatchTimerExpired().value_or(false)) {
                const Net::Room* room = CurrentRoom();
                // An online match needs a second player in the room; AI cars do not count. With a
                // player count of 1 the countdown ends in Error, and the cause is recorded first
                // so that it can be told.
                if (!NetworkManager::OfflineMode() && room->playerCount() < 2) {
                    NetworkManager::SetLastOnlineFailure("nobody joined");
                    ChangeState(State::Error);
                } else {
                    ChangeState(State::Playing);
                }
            }
            return;
        }
        case State::Playing:
            if (ConnectionFails()) {
                ChangeState(State::Error);
            }
            return;
        case State::Error:
            if (!_isRebooting) {
                Log(this, "Error: Rebooting");
            }
            // Error lasts until the frame after it was entered, so listeners of onStateChange get
            // to see it before Rebooting.
            ChangeState(State::Rebooting);
            return;
        case State::Rebooting:
            // A reboot asked for while the network manager was still busy with another one was
            // refused; ask again once it is free.
            if (!_isRebooting) {
                const NetworkManager* network = NetworkManager::InstanceDoNotFind();
                if (network != nullptr && !network->isBusy()) {
                    Reboot();
                }
            }
            return;
        case State::None:
        // Nothing to poll: None waits for OnJoinedRoom, and LevelCompleted is left through a
        // callback or OnLoadScene.
        case State::LevelCompleted:
            return;
    }
}

void GameplayManagerVolteka::ChangeState(State newState) {
    if (newState == _state) {
        return;
    }
    // Rebooting is final for this object, and Error below gives way to Rebooting alone. Late
    // callbacks can therefore not bring a failed match back to life.
    if (_state == State::Rebooting) {
        LogError(this, "ChangeState: State.Rebooting, newState failed: " +
                           std::string(ToString(newState)));
        return;
    }
    if (_state == State::Error && newState != State::Rebooting) {
        LogError(this, "ChangeState: State.Error, only State.Rebooting allowed, newState failed: " +
                           std::string(ToString(newState)));
        return;
    }
    if (newState == State::Error && _state == State::Playing && !NetworkManager::OfflineMode()) {
        // Whatever the cause, this client cannot tell its rank: say so rather than guess one.
        _endedWithoutRank = true;
        LogWarning(this, "ChangeState: the match ended before its ranks were known; no rank");
    }
    const State previous = _state;
    // Set before the entry work because that work and the callbacks it triggers read it:
    // OnLeftRoom, for instance, stays quiet only if it already finds Rebooting here.
    _state = newState;
    _practicing = false;
    switch (newState) {
        case State::PendingLocalPlayerInput:
            GameKit::LoadingScreen::Hide();
            SpawnAIsSafe();
            break;
        case State::PendingStartMatch:
            GameKit::LoadingScreen::Hide();
            // Comes after the duration was stored in PendingLocalPlayerReady. The result is
            // ignored, since it is false on each client that is not the master.
            TrySetStartMatchTimer(_pendingStartMatchDuration);
            GameFrameworkGameStart();
            break;
        case State::Playing:
            GameKit::LoadingScreen::Hide();
            // Has to come before TrySetMasterState below: IsRosterComplete takes a published
            // Playing as the sign that the master's AI cars have been sent. Offline the cars are
            // there since PendingLocalPlayerInput, and this call does nothing.
            SpawnAIsSafe();
            SetStartedSafe();
            GameFrameworkGameStart();
            break;
        case State::LevelCompleted: {
            GameFramework::Game* game = GameFramework::Game::Instance();
            // The framework's game is completed only from game play; the check that follows logs
            // an error if it did not end up completed, but the milestone is still set.
            if (game != nullptr && game->IsGamePlay()) {
                game->LevelCompleted(true);
            }
            if (game == nullptr || !game->IsLevelCompleted()) {
                LogError(this, "ChangeState: LevelCompleted failed");
            }
            // The cars freeze on the milestone; the game's own completion does not reach them.
            SetLevelCompleted();
            break;
        }
        case State::Rebooting:
            Reboot();
            break;
        default:
            break;
    }
    // Runs after the entry work. On the master the room is closed or opened to joiners first, then
    // listeners are told, and then the state is published.
    RefreshRoomJoinAllowed();
    onStateChange.Invoke(newState, previous);
    // Publishes _state, not newState, so a listener that changed the state again does not leave an
    // outdated value in the room.
    TrySetMasterState();
    // The match may be decided already when Playing begins. That leads to a nested ChangeState,
    // which ends there because CheckEndMatch returns in any state but Playing.
    CheckEndMatch();
}

void GameplayManagerVolteka::ChangeStateSafe(State newState, State expected) {
    // For steps that make sense from one state only: if something else changed the state in the
    // meantime, the step is logged and dropped.
    if (_state != expected) {
        LogError(this, "ChangeStateSafe: invalid state: " + std::string(ToString(_state)) +
                           ", newState: " + std::string(ToString(newState)));
        return;
    }
    ChangeState(newState);
}

// ---- room entry

void GameplayManagerVolteka::OnJoinedRoom() {
    NetworkGameplayManager::OnJoinedRoom();
    if (!IsMasterClient()) {
        // The master keeps its room open while it loads and counts down; a joiner let in then
        // is in time. Only a match already played (or over) turns it away.
        const std::optional<State> master = GetMasterState();
        // A master that has not published a state yet gives no value, and the joiner is let in.
        if (master.has_value() && !IsRoomJoinAllowed(*master)) {
            LogWarning(this, "OnJoinedRoom: match already started");
            NetworkManager::SetLastOnlineFailure("the match had already started");
            ChangeState(State::Error);
            return;
        }
    }
    // Loading is entered from None only, so a second join callback in a running match is logged
    // and changes nothing.
    ChangeStateSafe(State::Loading, State::None);
}

void GameplayManagerVolteka::OnCreatedRoom() {
    NetworkGameplayManager::OnCreatedRoom();
    const Net::Room* room = CurrentRoom();
    std::int32_t mapSize = 0;
    if (room == nullptr ||
        !room->customProperties().TryGet(Net::PropertyKey(kMapSizeKey), mapSize)) {
        LogError(this, "OnCreatedRoom: missing property: MpSz");
    }
    if (GameKit::NetworkTimer* timer = _startMatchTimer.get();
        timer != nullptr && timer->IsStartTimeSet()) {
        // A start time already present in a new room would make the countdown run from a moment
        // before this match, so it is cleared.
        LogError(this, "OnCreatedRoom: StartMatchTimer set");
        timer->Clear();
    }
}

void GameplayManagerVolteka::OnLeftRoom() {
    NetworkGameplayManager::OnLeftRoom();
    // A reboot leaves rooms on purpose; otherwise the room was lost, and the network manager
    // names the cause when it has one.
    if (!_isRebooting && _state != State::Rebooting && _state != State::None &&
        NetworkManager::lastOnlineFailure().empty()) {
        NetworkManager::SetLastOnlineFailure("left the room");
    }
    // Leaving is the reboot's own step then, not a failure to report.
    if (_state == State::Rebooting) {
        return;
    }
    ChangeState(State::Error);
}

void GameplayManagerVolteka::OnPlayerLeft(Net::RoomPlayer& player) {
    NetworkGameplayManager::OnPlayerLeft(player);
    // The roster waits for a car from each player in the room, so the departure of one whose car
    // never arrived can be what completes it.
    CheckEndMatch();
}

void GameplayManagerVolteka::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    NetworkGameplayManager::OnRoomPropertiesUpdated(changed);
    if (changed.Contains(Net::PropertyKey(kStateKey))) {
        // The master's state is one of the conditions of IsRosterComplete, and its arrival may be
        // the last one missing.
        CheckEndMatch();
    }
}

void GameplayManagerVolteka::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    NetworkGameplayManager::OnMasterClientSwitched(newMaster);
    const bool isLocal = newMaster.isLocal();
    if (IsMasterClient() != isLocal) {
        LogError(this, "OnMasterClientSwitched: IsMasterClient mismatch");
    }
    if (isLocal) {
        // The property still holds what the former master wrote, so the new one puts its own state
        // there; the others' rosters depend on it.
        TrySetMasterState();
        CheckEndMatch();
    }
}

void GameplayManagerVolteka::OnCreateRoomOverride(Net::RoomCreationOptions& options,
                                                  std::optional<Net::LobbyDescriptor>& lobby) {
    NetworkGameplayManager::OnCreateRoomOverride(options, lobby);
    // The clamp to 4 to 16 makes the cast to a byte lossless.
    options.maxPlayers = static_cast<std::uint8_t>(Get_numPlayers());
    // The creator is in Loading as soon as it is in its room, and quick play matches whoever
    // asks at the same moment: a room that opened a round trip later would be missed by them.
    options.isVisible = IsRoomJoinAllowed(State::Loading);
    options.isOpen = IsRoomJoinAllowed(State::Loading);
    // Written as a 32-bit integer, the type that OnCreatedRoom and TryGenerateMap look for.
    options.roomProperties.Set(Net::PropertyKey(kMapSizeKey),
                               static_cast<std::int32_t>(Get_mapSize()));
}

void GameplayManagerVolteka::RefreshRoomJoinAllowed() {
    Net::Client* client = Client();
    // The room test comes before the use of `client`: a room that is not null implies a client
    // that is not null.
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr ||
        !client->isMasterClient()) {
        return;
    }
    const bool allowed = IsRoomJoinAllowed();
    client->SetRoomVisible(allowed);
    client->SetRoomOpen(allowed);
}

void GameplayManagerVolteka::TrySetMasterState() {
    Net::Client* client = Client();
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr ||
        !client->isMasterClient()) {
        return;
    }
    // An absent property compares unequal to each state, so the first state goes out without a
    // special case.
    if (GetMasterState() == _state) {
        LogWarning(this, "TrySetMasterState: identical state: " + std::string(ToString(_state)));
        return;
    }
    Net::PropertyTable changes;
    // Stored as a byte because GetMasterState accepts no other type.
    changes.Set(Net::PropertyKey(kStateKey), static_cast<std::uint8_t>(_state));
    if (!client->SetRoomProperties(changes)) {
        LogError(this, "TrySetMasterState: SetCustomProperties failed");
    }
}

std::optional<State> GameplayManagerVolteka::GetMasterState() const {
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "GetMasterState: not IsConnectedAndReady");
        return std::nullopt;
    }
    const Net::Room* room = CurrentRoom();
    if (room == nullptr) {
        LogError(this, "GetMasterState: null CurrentRoom");
        return std::nullopt;
    }
    const Net::PropertyValue* value = room->customProperties().Find(Net::PropertyKey(kStateKey));
    // A property that is absent or empty is normal before the master's first publication, so it
    // gives no value and no log entry, unlike the failures around it.
    if (value == nullptr || value->IsNone()) {
        return std::nullopt;
    }
    if (const std::uint8_t* byte = value->TryGet<std::uint8_t>()) {
        // The byte is not checked against the enum. An unknown value is refused by
        // IsRoomJoinAllowed and keeps IsRosterComplete false.
        return static_cast<State>(*byte);
    }
    LogError(this, "GetMasterState: invalid type");
    return std::nullopt;
}

// ---- the arena and the cars

bool GameplayManagerVolteka::TryGenerateMap(const Net::PropertyTable* properties) {
    // True only for the call that builds the arena. Once loaded it returns here, so the grid is
    // not rebuilt under the cars.
    if (properties == nullptr || isLoaded()) {
        return false;
    }
    const Net::PropertyValue* value = properties->Find(Net::PropertyKey(kMapSizeKey));
    if (value == nullptr) {
        return false;
    }
    // A size of the wrong type is logged but still used if it is a byte or a float; a type that
    // cannot be read leaves 0. The clamp below then settles it: 0 becomes 10, and a byte of 200
    // becomes 100.
    int mapSize = 0;
    if (const std::int32_t* typed = value->TryGet<std::int32_t>()) {
        mapSize = *typed;
    } else {
        LogError(this, "TryGenerateMap: invalid property type");
        if (const std::uint8_t* byte = value->TryGet<std::uint8_t>()) {
            mapSize = *byte;
        } else if (const float* real = value->TryGet<float>()) {
            mapSize = static_cast<int>(*real);
        }
    }
    GameKit::HexGrid* grid = _hexGrid.get();
    if (grid == nullptr) {
        LogError(this, "TryGenerateMap: null hexGrid");
        return false;
    }
    // A retry after a failed generation starts without the old tiles.
    grid->DestroyTiles();
    grid->GenerateMap(ClampMapSize(mapSize));
    // FindPlayerSpawnPoint needs the layout and the map size, so the milestone that permits
    // spawning waits until both exist and there are tiles.
    if (grid->tilesHexLayout().has_value() && grid->mapSize().has_value() &&
        !grid->tiles().empty()) {
        SetLoaded();
        return true;
    }
    LogError(this, "TryGenerateMap: hexGrid Generate failed");
    return false;
}

std::optional<GameplayManagerVolteka::Pose> GameplayManagerVolteka::FindPlayerSpawnPoint(
    SpawnType type) const {
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "FindPlayerSpawnPoint: not IsConnectedAndReady");
        return std::nullopt;
    }
    const Net::Room* room = CurrentRoom();
    if (room == nullptr) {
        LogError(this, "FindPlayerSpawnPoint: null CurrentRoom");
        return std::nullopt;
    }
    if (!_playerManager.IsLive()) {
        LogError(this, "FindPlayerSpawnPoint: null PlayerManager");
        return std::nullopt;
    }
    const GameKit::HexGrid* grid = _hexGrid.get();
    if (grid == nullptr) {
        LogError(this, "FindPlayerSpawnPoint: null hexGrid");
        return std::nullopt;
    }
    if (!grid->mapSize().has_value()) {
        LogError(this, "FindPlayerSpawnPoint: null mapSize");
        return std::nullopt;
    }
    if (!grid->tilesHexLayout().has_value()) {
        LogError(this, "FindPlayerSpawnPoint: null mapHexLayout");
        return std::nullopt;
    }
    std::optional<int> index;
    if (type == SpawnType::AI) {
        // AI cars take the places after the players: with 3 players in the room the first gets
        // index 3 and the next 4. The count grows only when a spawn succeeds, so a place whose
        // spawn failed is offered again.
        index = _spawnedAICount + room->playerCount();
    } else if (type == SpawnType::LocalPlayer) {
        const Net::Client* client = Client();
        const Net::RoomPlayer* local = client != nullptr ? client->localPlayer() : nullptr;
        if (local == nullptr) {
            LogError(this, "FindPlayerSpawnPoint: null localPlayer");
            return std::nullopt;
        }
        index = NetworkPlayerNumbering::GetPlayerNumber(local);
    }
    if (!index.has_value()) {
        LogError(this, "FindPlayerSpawnPoint: invalid index");
        return std::nullopt;
    }
    // The map and the maximum number of players come from the room, so clients place their cars on
    // the same circle and the index tells the places apart.
    const GameKit::SpawnPose pose = GameKit::SpawnCirclePose(
        *grid->tilesHexLayout(), *grid->mapSize(), *index, GetMaxPlayers(), _spawnHeight);
    return Pose{pose.position, pose.rotation};
}

namespace {
NetworkPlayerController* Spawn(NetworkPlayerManager& manager,
                               GameplayManagerVolteka::SpawnType type,
                               const GameplayManagerVolteka::Pose& pose) {
    const auto kind = type == GameplayManagerVolteka::SpawnType::AI
                          ? NetworkPlayerManager::PlayerControllerType::AI
                          : NetworkPlayerManager::PlayerControllerType::LocalPlayer;
    return manager.SpawnPlayerController(kind, GameKit::SpawnPose{pose.position, pose.rotation});
}
}  // namespace

bool GameplayManagerVolteka::SpawnLocalPlayer() {
    NetworkPlayerManager* manager = NetworkPlayerManager::Instance();
    if (manager == nullptr) {
        LogError(this, "SpawnLocalPlayer: null NetworkPlayerManager");
        return false;
    }
    const std::optional<Pose> pose = FindPlayerSpawnPoint(SpawnType::LocalPlayer);
    // Each failure here returns false, which TryChangeState turns into Error: a client without a
    // car cannot play.
    if (!pose.has_value()) {
        LogError(this, "SpawnLocalPlayer: FindPlayerSpawnPoint failed");
        return false;
    }
    if (Spawn(*manager, SpawnType::LocalPlayer, *pose) == nullptr) {
        LogError(this, "SpawnLocalPlayer: SpawnPlayerController failed");
        return false;
    }
    return true;
}

void GameplayManagerVolteka::SpawnAIsSafe() {
    if (_spawnedAIs) {
        return;
    }
    // Set before the checks, so there is one attempt per match, whatever comes of it, and the
    // calls from two different states cannot spawn twice.
    _spawnedAIs = true;
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "SpawnAIsSafe: not IsConnectedAndReady");
        return;
    }
    if (CurrentRoom() == nullptr) {
        LogError(this, "SpawnAIsSafe: null CurrentRoom");
        return;
    }
    if (!IsMasterClient()) {
        return;
    }
    // Every player in the room takes a place, whether its car has reached this client yet or not.
    // The room's own cars are the AI cars (a bot player's car drives by AI too, but is a player's).
    int cars = 0;
    // Cars that belong to the room and not to a player. They are counted apart because they are
    // added to the number of players below.
    int roomCars = 0;
    if (const GameKit::PlayerManager* players = _playerManager.get()) {
        for (const GameKit::PlayerController* car : players->players()) {
            if (car == nullptr) {
                continue;
            }
            ++cars;
            const auto* network = dynamic_cast<const NetworkPlayerController*>(car);
            const Net::NetworkObject* view =
                network != nullptr ? network->networkObjectView() : nullptr;
            roomCars += view != nullptr && view->isRoomObject() ? 1 : 0;
        }
    }
    // The larger of two counts, so that a car still on its way and a car already here both hold
    // their place. With 4 places, 2 players and only one car arrived, cars is 1 but 2 + 0 places
    // are taken, and 2 AI cars follow. A full room gives 0 and the loop does not run.
    const int taken = std::max(cars, CurrentRoom()->playerCount() + roomCars);
    const int count = GetMaxPlayers() - taken;
    NetworkPlayerManager* manager = NetworkPlayerManager::Instance();
    if (manager == nullptr) {
        LogError(this, "SpawnAIsSafe: null NetworkPlayerManager");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::optional<Pose> pose = FindPlayerSpawnPoint(SpawnType::AI);
        if (!pose.has_value()) {
            LogError(this, "SpawnAIsSafe: FindPlayerSpawnPoint failed");
            // One failed place does not stop the others.
            continue;
        }
        if (Spawn(*manager, SpawnType::AI, *pose) != nullptr) {
            ++_spawnedAICount;
        } else {
            LogError(this, "SpawnAIsSafe: SpawnPlayerController failed");
        }
    }
}

// ---- the start countdown

bool GameplayManagerVolteka::TrySetStartMatchTimer(int duration) {
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "TrySetStartMatchTimer: not IsConnectedAndReady");
        return false;
    }
    if (CurrentRoom() == nullptr) {
        LogError(this, "TrySetStartMatchTimer: null CurrentRoom");
        return false;
    }
    if (duration < 0) {
        LogError(this, "TrySetStartMatchTimer: invalid duration");
        // A negative duration counts as none: the timer expires as soon as it starts.
        duration = 0;
    }
    GameKit::NetworkTimer* timer = _startMatchTimer.get();
    if (timer == nullptr) {
        LogError(this, "TrySetStartMatchTimer: null _startMatchTimer");
        return false;
    }
    // Each client sets the duration for itself, but the start time comes from the master alone, so
    // the countdown is the same for the room. On other clients false is therefore the normal
    // result.
    timer->SetDuration(static_cast<float>(duration));
    return IsMasterClient() && timer->TrySetStartTime();
}

std::optional<bool> GameplayManagerVolteka::HasStartMatchTimerExpired() const {
    GameKit::NetworkTimer* timer = _startMatchTimer.get();
    if (timer == nullptr) {
        LogError(this, "HasStartMatchTimerExpired: null _startMatchTimer");
        return std::nullopt;
    }
    if (!timer->isValid()) {
        LogError(this, "HasStartMatchTimerExpired: invalid _startMatchTimer");
        return std::nullopt;
    }
    if (!timer->hasDuration()) {
        LogError(this, "HasStartMatchTimerExpired: no duration");
        return std::nullopt;
    }
    const std::optional<float> remaining = timer->GetRemainingTime();
    // No remaining time is not an error and is not logged, while a timer that is missing, invalid
    // or without a duration is. The caller waits in all of these cases.
    if (!remaining.has_value()) {
        return std::nullopt;
    }
    // Exactly 0 left counts as expired.
    return *remaining <= 0.f;
}

void GameplayManagerVolteka::GameFrameworkGameStart() {
    GameFramework::Game* game = GameFramework::Game::Instance();
    // Called on entering both the countdown and Playing. The second call finds the game already in
    // play, skips the start and passes the check below.
    if (game != nullptr && game->IsCover()) {
        game->GameStart();
    }
    if (game == nullptr || !game->IsGamePlay()) {
        LogError(this, "GameFrameworkGameStart: GameStart failed");
    }
}

void GameplayManagerVolteka::SetStartedSafe() {
    if (!isStarted()) {
        SetStarted();
    }
    // SetStarted silently ignores a call made before the loaded and ready milestones, so the flag
    // has to be read again to notice it.
    if (!isStarted()) {
        LogError(this, "SetStarted: SetStarted failed");
    }
}

// ---- the end of the match

void GameplayManagerVolteka::CheckEndMatch() {
    // Callbacks may call this at any time, because outside Playing it does nothing. Leaving
    // Playing is also what keeps a result from being recorded twice.
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr ||
        _state != State::Playing) {
        return;
    }
    if (NetworkManager::OfflineMode()) {
        CheckEndMatchOffline();
    } else {
        CheckEndMatchOnline();
    }
}

// Offline every death is known the moment it happens: the cars still in give the rank.
void GameplayManagerVolteka::CheckEndMatchOffline() {
    int alive = 0;
    if (const GameKit::PlayerManager* players = _playerManager.get()) {
        for (const GameKit::PlayerController* car : players->players()) {
            if (car != nullptr && !car->isDead()) {
                ++alive;
            }
        }
    }
    NetworkPlayerController* local = NetworkPlayerController::localPlayer();
    // The match goes on only while the local car drives and at least one other does too.
    if (local != nullptr && !local->isDead() && alive >= 2) {
        return;
    }
    const bool winner = alive <= 1 && local != nullptr && !local->isDead();
    // The number of cars still driving is the number placed ahead of a car that is out. Of 4 cars,
    // the first one out sees 3 alive and gets rank 3, worth 1 point; the third one out sees 1 and
    // gets rank 1, worth 6; the last car driving gets rank 0, worth 10.
    const int rank = winner ? 0 : alive;
    const int points = GameScoreManager::PointsForRank(rank);
    if (GameScoreManager* scores = GameScoreManager::Instance()) {
        // Stored before the state changes, so a listener that reacts to LevelCompleted already
        // finds this match's result.
        scores->OnLevelCompleted(rank, points);
    }
    if (rank == 0 && local != nullptr) {
        local->InvokeOnWin();
    }
    ChangeStateSafe(State::LevelCompleted, State::Playing);
}

// Online a client may hear of a death long after it happened, and of two deaths in either order:
// the rank comes from the service timestamps of every car's fate, once all are known here.
void GameplayManagerVolteka::CheckEndMatchOnline() {
    if (!IsRosterComplete()) {
        return;
    }
    // May add the one fate still missing, so the ranking is asked for only afterwards.
    PublishSurvivalIfLast();
    const std::optional<std::vector<std::int32_t>> ranking = _standings.Ranking();
    if (!ranking.has_value()) {
        // An out car waits here for the others' fates; the overview camera shows the arena.
        return;
    }
    NetworkPlayerController* local = NetworkPlayerController::localPlayer();
    const std::optional<std::int32_t> localId =
        local != nullptr ? local->networkObjectViewID() : std::nullopt;
    const auto found = localId.has_value() ? std::find(ranking->begin(), ranking->end(), *localId)
                                           : ranking->end();
    // Reached when there is no local car, when it has no view id, or when it was taken out of the
    // standings. There is no rank to give then, so the match ends as an error.
    if (found == ranking->end()) {
        LogError(this, "CheckEndMatch: the local car is not in the match");
        NetworkManager::SetLastOnlineFailure("the local car was not in the match");
        ChangeState(State::Error);
        return;
    }
    // The ranking starts with the winner, so the position is the rank: third in the list is rank
    // 2, worth 3 points.
    const int rank = static_cast<int>(found - ranking->begin());
    const int points = GameScoreManager::PointsForRank(rank);
    if (GameScoreManager* scores = GameScoreManager::Instance()) {
        scores->OnLevelCompleted(rank, points);
    }
    if (rank == 0) {
        // `local` cannot be null here, because its view id was found in the ranking.
        local->InvokeOnWin();
    }
    ChangeStateSafe(State::LevelCompleted, State::Playing);
}

bool GameplayManagerVolteka::IsRosterComplete() {
    const Net::Room* room = CurrentRoom();
    if (room == nullptr) {
        return false;
    }
    // The master publishes its state after it has sent its AI cars.
    const std::optional<State> master = GetMasterState();
    // An unpublished state is unequal to both values and so counts as incomplete. LevelCompleted
    // is accepted because the master may finish before this client has heard of all the fates.
    if (master != State::Playing && master != State::LevelCompleted) {
        return false;
    }
    std::vector<std::int32_t> owners;
    if (const GameKit::PlayerManager* players = _playerManager.get()) {
        for (const GameKit::PlayerController* car : players->players()) {
            const auto* network = dynamic_cast<const NetworkPlayerController*>(car);
            const Net::NetworkObject* view =
                network != nullptr ? network->networkObjectView() : nullptr;
            if (view == nullptr) {
                continue;
            }
            // Repeated on each check without harm, as a car already known keeps its fate.
            _standings.AddCar(view->viewId());
            if (!view->isRoomObject()) {
                // AI cars are left out: they do not stand for any player in the check below.
                owners.push_back(view->ownerActorNumber());
            }
        }
    }
    // A player whose car has not reached this client yet would be missed by the ranks.
    for (const Net::RoomPlayerPtr& player : room->players()) {
        if (player != nullptr &&
            std::find(owners.begin(), owners.end(), player->actorNumber()) == owners.end()) {
            // With 3 players in the room and cars from only 2 of them, the answer is false, and
            // the next car, departure or state change leads to another try.
            return false;
        }
    }
    return true;
}

void GameplayManagerVolteka::OnCarDead(GameKit::PlayerController& car) {
    const Net::Client* client = Client();
    // Only the client that simulates the car stamps its death; the others learn of it through
    // OnCarFateEvent. Offline the standings are not used.
    if (!NetworkManager::OfflineMode() && car.hasAuthority() && client != nullptr &&
        client->inRoom()) {
        if (const std::optional<std::int32_t> id = ViewIdOf(car)) {
            // Read once and used for both the local record and the message, so this client and the
            // others rank by the same number.
            const std::int32_t now = client->ServerTimestamp();
            // The car may die before any roster check has entered it, and a death can only be
            // recorded for a car that is known.
            _standings.AddCar(*id);
            if (_standings.RecordDeath(*id, now) == MatchStandings::Record::Accepted) {
                // Before the car's destruction, which follows on the same ordered channel.
                PublishFate(kCarOut, *id, now);
            }
        }
    }
    CheckEndMatch();
}

void GameplayManagerVolteka::OnCarRemoved(GameKit::PlayerController& car) {
    if (!NetworkManager::OfflineMode()) {
        if (const std::optional<std::int32_t> id = ViewIdOf(car)) {
            // A car removed after its death keeps its rank; one without a fate drops out, which
            // may leave the ranking complete for the check below.
            _standings.RecordLeft(*id);
        }
    }
    CheckEndMatch();
}

void GameplayManagerVolteka::PublishFate(std::uint8_t code, std::int32_t viewId,
                                         std::int32_t timestamp) {
    Net::Client* client = Client();
    const std::vector<std::uint8_t> bytes = EncodeCarFate(CarFate{viewId, timestamp});
    // The callers have recorded the fate in this client's standings already; this tells the other
    // clients, and a failure is logged without undoing the record.
    if (client == nullptr || !client->RaiseEvent(code, std::span<const std::uint8_t>(bytes))) {
        LogError(this, "PublishFate: RaiseEvent failed for car " + std::to_string(viewId));
    }
}

// The client that simulates the last car standing is the one that can tell it outlived the rest.
void GameplayManagerVolteka::PublishSurvivalIfLast() {
    const std::vector<std::int32_t> undecided = _standings.Undecided();
    // None left means that all is decided, and two or more that the match still runs. With 4 cars,
    // 3 recorded deaths leave exactly one candidate.
    if (undecided.size() != 1) {
        return;
    }
    const NetworkPlayerController* car = NetworkPlayerController::Find(undecided.front());
    const Net::Client* client = Client();
    // All clients may find the same last car, but only its simulator speaks for it. A car that is
    // dead here although its death is not recorded yet must not be declared the survivor.
    if (car == nullptr || !car->hasAuthority() || car->isDead() || client == nullptr) {
        return;
    }
    const std::int32_t now = client->ServerTimestamp();
    // Only an accepted record is sent, so repeated checks do not send the survival again.
    if (_standings.RecordSurvival(undecided.front(), now) == MatchStandings::Record::Accepted) {
        PublishFate(kCarSurvived, undecided.front(), now);
    }
}

void GameplayManagerVolteka::OnEvent(Net::ReceivedEvent& event) {
    NetworkGameplayManager::OnEvent(event);
    if (event.code == kCarOut || event.code == kCarSurvived) {
        OnCarFateEvent(event);
    }
}

void GameplayManagerVolteka::OnCarFateEvent(Net::ReceivedEvent& event) {
    const char* what = event.code == kCarOut ? "car out" : "car survived";
    const std::string from = " from actor " + std::to_string(event.sender);
    const std::optional<CarFate> fate = DecodeCarFate(event.bytes());
    // The checks run from the payload to the car, the sender and the time. A message that fails
    // one is logged and dropped before the standings are touched, so it cannot shift a rank.
    if (!fate.has_value()) {
        LogWarning(this, std::string("OnEvent: malformed ") + what + from + "; dropped");
        return;
    }
    const std::string car = " for car " + std::to_string(fate->viewId) + from;
    const NetworkPlayerController* controller = NetworkPlayerController::Find(fate->viewId);
    const Net::NetworkObject* view =
        controller != nullptr ? controller->networkObjectView() : nullptr;
    const Net::Client* client = Client();
    // The controller number needed for the next check comes from the car's network object, so a
    // fate for a car that does not exist here cannot be accepted.
    if (view == nullptr || client == nullptr) {
        LogWarning(this, std::string("OnEvent: ") + what + car + ": unknown car; dropped");
        return;
    }
    // Only the client that simulates a car may tell its fate.
    if (view->controllerActorNumber() != event.sender) {
        LogWarning(this, std::string("OnEvent: ") + what + car +
                             ": the sender does not simulate it; dropped");
        return;
    }
    // With the service clock at 10000, a stamp of 11500 is 1500 ahead and passes, while 12500 is
    // 2500 ahead and is dropped. The wrapped difference keeps this right when the clock passes its
    // largest value.
    if (WrappedDifference(fate->timestamp, client->ServerTimestamp()) > kMaxFateAheadMs) {
        LogWarning(this, std::string("OnEvent: ") + what + car + ": timestamp " +
                             std::to_string(fate->timestamp) + " is in the future; dropped");
        return;
    }
    std::int32_t started = 0;
    const Net::Room* room = CurrentRoom();
    // Applies only when the room has a start timestamp; without one, as when there was no
    // countdown, the check is skipped. A stamp equal to the start passes.
    if (room != nullptr &&
        room->customProperties().TryGet(
            Net::PropertyKey(GameKit::NetworkCodes::Property::StartRoundTimerStartTimestamp),
            started) &&
        WrappedDifference(fate->timestamp, started) < 0) {
        LogWarning(this, std::string("OnEvent: ") + what + car + ": timestamp " +
                             std::to_string(fate->timestamp) +
                             " is before the match began; dropped");
        return;
    }
    // The message can arrive before a roster check has entered the car, so it is added here first.
    _standings.AddCar(fate->viewId);
    const MatchStandings::Record record =
        event.code == kCarOut ? _standings.RecordDeath(fate->viewId, fate->timestamp)
                              : _standings.RecordSurvival(fate->viewId, fate->timestamp);
    // A refused record changes nothing, so there is no reason to check the end of the match.
    if (record != MatchStandings::Record::Accepted) {
        LogWarning(this, std::string("OnEvent: ") + what + car + ": " +
                             std::string(ToString(record)) + "; dropped");
        return;
    }
    CheckEndMatch();
}

// ---- reboot

void GameplayManagerVolteka::Reboot() {
    // The flag is raised by OnReboot, not here. If the network manager refuses the request it
    // stays false, and the Rebooting branch of TryChangeState asks again.
    if (!_isRebooting) {
        NetworkManager::Reboot();
    }
}

void GameplayManagerVolteka::OnReboot() {
    // Not lowered again in this object, so each later request for a reboot is skipped and
    // OnLeftRoom no longer records a cause.
    _isRebooting = true;
}

void GameplayManagerVolteka::OnLoadScene() {
    // A scene load asked for by the framework becomes a reboot. Entering Rebooting calls Reboot
    // itself; if that state was entered before, this does nothing and OnFrame goes on asking.
    ChangeState(State::Rebooting);
    if (_state != State::Rebooting) {
        Reboot();
    }
}
