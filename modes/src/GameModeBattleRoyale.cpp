/*
 * Runs a battle-royale match as a state machine on each client, held together by room properties
 * and three events. The master sends a round; each client of that round loads its scene, spawns
 * its car and reports itself loaded, and the master then fills up with AI cars and publishes the
 * countdown. Cars that go out are collected per round until enough are out, when the master sends
 * the verdict that qualifies or eliminates. A sender handles its own events through the same
 * receive methods, so master and others share one path. Changes go through ChangeState, which
 * queues requests made while a state is being entered.
 */
#include "modes/GameModeBattleRoyale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "arena/HexGrid.h"
#include "core/Logger.h"
#include "core/Serialization.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "network/NetworkManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/PlayerSpawnerManager.h"

using GameKit::NetworkCodes;
using GameKit::NetworkManager;
using GameKit::NetworkPlayerController;
using GameKit::Logger::Log;
using GameKit::Logger::LogError;
using GameKit::Logger::LogWarning;
using State = GameModeBattleRoyale::State;

namespace {

Net::Client* Client() {
    return GameKit::NetworkClient::Current();
}

// Null both without a client and outside a room, so one test by the caller covers both.
Net::Room* CurrentRoom() {
    Net::Client* client = Client();
    return client != nullptr ? client->currentRoom() : nullptr;
}

bool IsMasterClient() {
    Net::Client* client = Client();
    return client != nullptr && client->isMasterClient();
}

const Net::RoomPlayer* LocalPlayer() {
    Net::Client* client = Client();
    return client != nullptr ? client->localPlayer() : nullptr;
}

// Without a client this is 0, so times computed from it mean nothing then; the timer getters check
// the connection or the room first.
std::int32_t ServerTimestamp() {
    Net::Client* client = Client();
    return client != nullptr ? client->ServerTimestamp() : 0;
}

// Wrapping 32-bit difference of two service timestamps, in seconds.
double ElapsedSeconds(std::int32_t since) {
    // The subtraction is done unsigned because the service clock wraps: since = 2147483000 and now
    // = -2147483296 give 1000 ms, so 1 second, where a signed subtraction would overflow.
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(ServerTimestamp()) -
                                                 static_cast<std::uint32_t>(since));
    return delta / 1000.0;
}

// Reader and writer must agree on the type: round index and car count are stored as bytes, the
// timestamps as 32-bit integers. Callers preset `out` and look at the result, since a missing room
// or key gives false.
template <class T>
bool RoomProperty(std::string_view key, T& out) {
    const Net::Room* room = CurrentRoom();
    return room != nullptr && room->customProperties().TryGet(Net::PropertyKey(key), out);
}

std::string StateName(State state) {
    return std::string(ToString(state));
}

}  // namespace

std::string_view ToString(State state) {
    switch (state) {
        case State::None:
            return "None";
        case State::WaitingForPlayers:
            return "WaitingForPlayers";
        case State::SendFirstRound:
            return "SendFirstRound";
        case State::StartNewRound:
            return "StartNewRound";
        case State::PendingLocalPlayerReady:
            return "PendingLocalPlayerReady";
        case State::PendingAllPlayersReady:
            return "PendingAllPlayersReady";
        case State::StartRoundTimer:
            return "StartRoundTimer";
        case State::WaitPlaying:
            return "WaitPlaying";
        case State::Playing:
            return "Playing";
        case State::LocalPlayerRoundOver:
            return "LocalPlayerRoundOver";
        case State::RoundOverEliminated:
            return "RoundOverEliminated";
        case State::RoundOverQualified:
            return "RoundOverQualified";
        case State::MatchOver:
            return "MatchOver";
        case State::Reboot:
            return "Reboot";
        case State::RebootNoOtherPlayers:
            return "RebootNoOtherPlayers";
        case State::PlayOnlineQuick:
            return "PlayOnlineQuick";
    }
    return "Unknown";
}

// ---- runtime

bool GameModeBattleRoyale::Runtime::isLevelReady() const {
    // Map size and tile layout are both needed by SpawnCar. A grid destroyed with its scene
    // empties the reference, so the level counts as not ready again and the next round builds its
    // own arena.
    const GameKit::HexGrid* grid = hexGrid.get();
    return grid != nullptr && grid->mapSize().has_value() && grid->tilesHexLayout().has_value();
}

bool GameModeBattleRoyale::Runtime::isLocalPlayerSpawned() const {
    return NetworkPlayerController::localPlayer() != nullptr;
}

bool GameModeBattleRoyale::Runtime::ShouldAdvanceToNextRound() const {
    if (!roundOverData) {
        Engine::Log::Error("ShouldAdvanceToNextRound: null roundOverData");
    }
    // Qualifying in a round before the last is the one result that leads on. Elimination and a
    // finished match return false, which OnClickContinue turns into a reboot.
    switch (state) {
        case State::RoundOverQualified:
            if (roundOverData && roundOverData->isLastRound) {
                Engine::Log::Error("ShouldAdvanceToNextRound: isLastRound, state: " +
                                   StateName(state));
                return false;
            }
            return true;
        case State::RoundOverEliminated:
        case State::MatchOver:
            return false;
        default:
            Engine::Log::Error("ShouldAdvanceToNextRound: invalid state: " + StateName(state));
            return false;
    }
}

// ---- set-up

void GameModeBattleRoyale::SetSettings(const BattleRoyale::ModeSettings& settings) {
    _settings = settings;
}

// Without a remote configuration the mode points at its own default object, so later reads find
// values in place of null.
void GameModeBattleRoyale::Init(Engine::Component& stateMachine, const std::any& context) {
    GameMode::Init(stateMachine, context);
    _remoteConfig = RemoteConfigVolteka::GetSettings();
    if (_remoteConfig == nullptr) {
        LogError(this, "Init: null RemoteConfig");
        _remoteConfig = &_defaultRemoteConfig;
    }
}

void GameModeBattleRoyale::OnStateEnter() {
    GameMode::OnStateEnter();
    if (const Net::Client* client = Client(); client != nullptr && client->automaticSceneSync()) {
        LogError(this, "OnStateEnter: automatic scene synchronisation must be switched off");
        return;
    }
    // Everything of an earlier match is dropped here, before the scene-loading hook is saved: the
    // saved hook lives in _runtime and a later reset would lose it.
    _runtime = Runtime{};
    _spawnedAIs = 0;
    _roundActors.clear();
    _lastQualifiedActors.reset();
    _verdictRound = 0;
    _allReadyWaitStart.reset();
    _startMatchTimerLoops = 0;
    _countedStartMatchTimer.reset();
    // While this mode runs, the game's request to load a scene ends in OnLoadScene. The previous
    // hook is kept for OnStateExit, and the new one holds a reference so that it does nothing once
    // the mode is gone.
    _runtime.overrideLoadSceneOld = GameFramework::Game::overrideLoadScene;
    GameFramework::Game::overrideLoadScene = [self = Engine::Ref(this)] {
        if (GameModeBattleRoyale* mode = self.get()) {
            mode->OnLoadScene();
        }
    };
    _hookInstalled = true;
    if (Net::Client* client = Client()) {
        Net::PropertyTable loaded;
        // Rounds count from 1, so 0 means that no round is loaded. A value left from an earlier
        // match could otherwise pass for this match's round in AllPlayersLevelLoaded.
        loaded.Set(Net::PropertyKey(NetworkCodes::Property::LevelLoaded), std::uint8_t{0});
        client->SetLocalPlayerProperties(loaded);
    }
    if (IsMasterClient()) {
        TrySetStartMatchTimer();
    }
    ChangeState(State::WaitingForPlayers);
}

void GameModeBattleRoyale::OnStateExit() {
    // Comes first, while _runtime still knows the running load and the paused network: entering
    // None cancels the one and resumes the other. The saved hook is also read from _runtime, so
    // the reset has to follow it.
    ChangeState(State::None);
    // OnStateEnter can return before it installs the hook; without the flag an empty saved hook
    // would then replace the one in use.
    if (_hookInstalled) {
        GameFramework::Game::overrideLoadScene = _runtime.overrideLoadSceneOld;
        _hookInstalled = false;
    }
    _runtime = Runtime{};
    if (Net::Client* client = Client()) {
        client->RemoveLocalPlayerPropertiesLocally();
    }
    GameMode::OnStateExit();
}

void GameModeBattleRoyale::OnCreateRoomOverride(Net::RoomCreationOptions& options,
                                                std::optional<Net::LobbyDescriptor>& lobby) {
    GameMode::OnCreateRoomOverride(options, lobby);
    if (Net::Client* client = Client()) {
        client->RemoveLocalPlayerPropertiesLocally();
    }
    // The room is made for the first round, so its car count becomes the room's limit. A mode
    // without a usable first round leaves the room options as the base class set them.
    const std::optional<RoundData> first = NewRound(std::nullopt);
    if (!first) {
        LogError(this, "OnCreateRoomOverride: invalid roundSpecs");
        return;
    }
    options.deleteNullProperties = false;
    options.broadcastPropertyChangesToAll = true;
    options.maxPlayers = static_cast<std::uint8_t>(first->numPlayers);
}

std::optional<GameModeBattleRoyale::RoundData> GameModeBattleRoyale::NewRound(
    const std::optional<RoundData>& current) const {
    return BattleRoyale::NewRound(_settings.roundSpecs, current);
}

// ---- read-only properties

std::optional<int> GameModeBattleRoyale::startMatchTimer() const {
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr) {
        return std::nullopt;
    }
    const double duration =
        std::max(_remoteConfig ? _remoteConfig->OnlineStartMatchDuration : 0, 0);
    std::int32_t start = 0;
    // Without a published start the full duration is shown. Rounding up keeps the display from
    // reaching 0 early: 10 seconds with 3.2 elapsed leave 6.8 and show 7, and 0 appears once the
    // whole time has passed. OnStateUpdate relies on that to detect the end.
    const double remaining =
        RoomProperty(NetworkCodes::Property::StartMatchTimerStartTimestamp, start)
            ? std::max(0.0, duration - ElapsedSeconds(start))
            : duration;
    return static_cast<int>(std::ceil(remaining));
}

std::optional<int> GameModeBattleRoyale::startRoundTimer() const {
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr) {
        return std::nullopt;
    }
    const std::optional<float> remaining = RoundTimerRemaining();
    if (!remaining) {
        return std::nullopt;
    }
    return std::max(0, static_cast<int>(std::ceil(*remaining)));
}

std::optional<bool> GameModeBattleRoyale::isLastRound() const {
    // The verdict answers before the round's description. ReceiveLoadRound clears the verdict when
    // it accepts a round, so from then on the new description answers; roundIndex works the same
    // way.
    if (_runtime.roundOverData) {
        return _runtime.roundOverData->isLastRound;
    }
    if (_runtime.roundData) {
        return _runtime.roundData->isLastRound;
    }
    return std::nullopt;
}

std::optional<int> GameModeBattleRoyale::roundIndex() const {
    if (_runtime.roundOverData) {
        return _runtime.roundOverData->index;
    }
    if (_runtime.roundData) {
        return _runtime.roundData->index;
    }
    return std::nullopt;
}

std::optional<int> GameModeBattleRoyale::roundNumPlayers() const {
    return _runtime.roundData ? std::optional(_runtime.roundData->numPlayers) : std::nullopt;
}

std::optional<int> GameModeBattleRoyale::roundNumQualifiedPlayers() const {
    return _runtime.roundData ? std::optional(_runtime.roundData->numQualifiedPlayers)
                              : std::nullopt;
}

// None until the first car of the current round is out; IsRoundOver reads that as 0. Reports filed
// under other rounds are not counted.
std::optional<int> GameModeBattleRoyale::roundNumPlayerRoundOvers() const {
    if (!_runtime.roundData || !_runtime.playerRoundOver) {
        return std::nullopt;
    }
    const auto it = _runtime.playerRoundOver->find(_runtime.roundData->index);
    if (it == _runtime.playerRoundOver->end()) {
        return std::nullopt;
    }
    return static_cast<int>(it->second.size());
}

std::optional<int> GameModeBattleRoyale::roundNumPlayerRoundOversTarget() const {
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr || !_runtime.roundData) {
        return std::nullopt;
    }
    // Counts the cars that really started, as published by SendStartRound, not the places the
    // round was designed for. With 8 cars and 4 qualifying, 4 have to go out; with 3 cars and 4
    // qualifying the difference is held at 0.
    std::uint8_t cars = 0;
    if (!RoomProperty(NetworkCodes::Property::StartRoundNumPlayers, cars)) {
        return std::nullopt;
    }
    return std::max(static_cast<int>(cars) - _runtime.roundData->numQualifiedPlayers, 0);
}

std::optional<int> GameModeBattleRoyale::roundOverRanking() const {
    return _runtime.roundOverData ? _runtime.roundOverData->lastRoundLocalPlayerRanking
                                  : std::nullopt;
}

std::optional<int> GameModeBattleRoyale::continueTimer() const {
    // Only a verdict sent by the master carries a timestamp. A client that ended its round by
    // itself, through OwnRoundOver, has none and so shows no countdown.
    if (!_runtime.roundOverData || !_runtime.roundOverData->timestamp) {
        return std::nullopt;
    }
    const double left =
        _settings.roundOverContinueDelay - ElapsedSeconds(*_runtime.roundOverData->timestamp);
    return std::max(static_cast<int>(std::ceil(left)), 0);
}

// ---- the machine

void GameModeBattleRoyale::ChangeState(State newState) {
    if (_pendingChangeState) {
        if (_pendingChangeStateNewState) {
            LogWarning(this, "ChangeState: state=" + StateName(_runtime.state) +
                                 ", pending=" + StateName(*_pendingChangeStateNewState) +
                                 ", new=" + StateName(newState));
        }
        _pendingChangeStateNewState = newState;
        return;
    }
    if (newState == _runtime.state) {
        return;
    }
    _pendingChangeState = true;
    _pendingChangeStateNewState.reset();
    // The match is about to start, or the mode is being left, so whichever way WaitingForPlayers
    // ends the master hides and closes the room. Later arrivals would have no place in the round.
    if (_runtime.state == State::WaitingForPlayers) {
        Net::Client* client = Client();
        if (client != nullptr && client->isMasterClient() && client->currentRoom() != nullptr) {
            client->SetRoomVisible(false);
            client->SetRoomOpen(false);
        }
    }
    // Stored before the entry code runs, because the methods called there read the state.
    // DestroyOwnCars depends on it: cars removed in StartNewRound are not reported as out, since
    // reports need Playing.
    _runtime.state = newState;
    // Entry code and listeners can destroy the mode. After each of them the reference is tested
    // before a member is touched again.
    const Engine::Ref<GameModeBattleRoyale> self(this);
    EnterState(newState);
    if (!self) {
        return;
    }
    // Cleared before the listeners run, so a listener's own ChangeState takes effect at once and
    // is not queued.
    _pendingChangeState = false;
    onStateChange.Invoke(_runtime.state);
    if (!self) {
        return;
    }
    if (const std::optional<State> stored = _pendingChangeStateNewState) {
        _pendingChangeStateNewState.reset();
        ChangeState(*stored);
    }
}

void GameModeBattleRoyale::EnterState(State state) {
    // A result that is entered anew may ask for the next round once more; see RoundOverQualified
    // in OnStateUpdate.
    _continuePending = false;
    GameKit::GameplayManager* manager = gameManager();
    GameFramework::Game* game = GameFramework::Game::Instance();
    switch (state) {
        case State::None:
            CancelLoad();
            break;
        case State::WaitingForPlayers: {
            const NetworkManager* network = networkManager();
            // In the online scene nothing has to load while players gather, so the loading screen
            // can go now.
            if (network != nullptr &&
                world().scenes().activeScene().buildIndex() == network->onlineSceneBuildIndex()) {
                GameKit::LoadingScreen::Hide();
            }
            break;
        }
        case State::SendFirstRound:
            if (IsMasterClient()) {
                SendLoadRound();
            }
            break;
        case State::StartNewRound: {
            if (manager != nullptr) {
                manager->ResetStateFlags();
            }
            // Must come before the load: networked cars survive it and would still hold their
            // places. _spawnedAIs starts again at 0 so that the new AI cars are numbered from the
            // first free place.
            DestroyOwnCars();
            _spawnedAIs = 0;
            // False only offline while isNullOrFirstRound holds. LoadLevel may then keep the
            // active scene if it already has the right name; online and in later rounds the scene
            // is loaded afresh.
            const bool force = !NetworkManager::OfflineMode() || !_runtime.isNullOrFirstRound();
            const std::string scene = _runtime.roundData ? _runtime.roundData->sceneName : "";
            // The call may run later, after the loading screen is up. Scene name and flag are
            // copied now so that it does not depend on what _runtime holds by then.
            ShowLoadingScreenThenCall([self = Engine::Ref(this), scene, force] {
                if (GameModeBattleRoyale* mode = self.get()) {
                    mode->LoadLevel(scene, force);
                }
            });
            break;
        }
        case State::PendingAllPlayersReady:
            // Starts the clock for the time-out in OnStateUpdate, after which the master goes on
            // without the late players.
            _allReadyWaitStart = Engine::Time::time();
            break;
        case State::StartRoundTimer:
            if (IsMasterClient()) {
                // The order matters: SendStartRound publishes the number of cars, and the AI cars
                // must be among them or the round would end after too few have gone out.
                FillWithAIs();
                SendStartRound();
            }
            break;
        case State::RebootNoOtherPlayers:
            Log(this, "RebootNoOtherPlayers: nobody else to play with");
            NetworkManager::PlayOffline(true);
            break;
        case State::WaitPlaying:
            GameKit::LoadingScreen::Hide();
            // Offline the cover stays up, because the round there waits for the player's first
            // steering; Playing then starts the game.
            if (!NetworkManager::OfflineMode() && game != nullptr && game->IsCover()) {
                game->GameStart();
            }
            break;
        case State::Playing:
            if (manager != nullptr) {
                manager->SetStarted();
            }
            if (game != nullptr && game->IsCover()) {
                game->GameStart();
            }
            GameKit::LoadingScreen::Hide();
            // A player can leave during the countdown and be recorded as out while CheckRoundOver
            // still ignores the state. Checking on entry catches a round that is already decided.
            CheckRoundOver();
            break;
        case State::LocalPlayerRoundOver:
            // Offline this state can be reached from a state before Playing, so the loaded and
            // started flags are set again ahead of the completed one.
            if (manager != nullptr) {
                manager->SetLoaded();
                manager->SetStarted();
            }
            GameKit::LoadingScreen::Hide();
            if (manager != nullptr) {
                manager->SetLevelCompleted();
            }
            break;
        case State::RoundOverEliminated:
        case State::RoundOverQualified:
        case State::MatchOver:
            ResultEntry();
            break;
        default:
            break;
    }
}

void GameModeBattleRoyale::OnStateUpdate() {
    switch (_runtime.state) {
        case State::WaitingForPlayers: {
            // Only the master decides when the match starts. The other clients stay here until its
            // LoadRound event arrives.
            if (!IsMasterClient() || !NetworkManager::IsConnectedAndReady()) {
                return;
            }
            // Offline nobody else can join, so the first round goes out on the first update.
            if (NetworkManager::OfflineMode()) {
                ChangeState(State::SendFirstRound);
                return;
            }
            // The start-match countdown lets everyone who pressed quick play with the others in;
            // a full room starts at once. Too few when it ends: it runs again, and after its
            // loops the player is told nobody else came.
            const Net::Room* room = CurrentRoom();
            if (room == nullptr) {
                return;
            }
            // The minimum is capped by the room's size, so a setting larger than the room cannot
            // keep a full room waiting.
            const bool enough =
                room->playerCount() >= PlayersNeededOnline(OnlineMinPlayers(), room->maxPlayers());
            const bool full = room->playerCount() >= room->maxPlayers();
            std::int32_t stamp = 0;
            const bool timerSet =
                RoomProperty(NetworkCodes::Property::StartMatchTimerStartTimestamp, stamp);
            const bool timerOver = timerSet && startMatchTimer().value_or(1) <= 0;
            if (enough && (full || timerOver)) {
                ChangeState(State::SendFirstRound);
            } else if (timerOver && _countedStartMatchTimer == stamp) {
                // The countdown asked for again is on its way.
            } else if (timerOver || !timerSet) {
                // Remembers which countdown was counted. Until the new timestamp arrives in the
                // room properties the old one still reads as over, and without this each update
                // would count another loop.
                _countedStartMatchTimer = stamp;
                // With 2 loops allowed, the first countdown that ends with too few players makes
                // the count 1 and starts another; the second makes it 2 and goes offline. The
                // inner maximum guarantees at least one full countdown.
                if (timerSet &&
                    ++_startMatchTimerLoops >=
                        std::max(_remoteConfig != nullptr
                                     ? _remoteConfig->OnlineStartMatchTimerLoopsPlayOffline
                                     : 1,
                                 1)) {
                    ChangeState(State::RebootNoOtherPlayers);
                    return;
                }
                // With no timestamp in the room the timer is asked for once; the counter stops
                // further requests while that one is under way. A countdown that has ended may be
                // replaced regardless of the counter.
                if (_runtime.startMatchTimerStartTimestampSetNum == 0 || timerSet) {
                    TrySetStartMatchTimer();
                }
            }
            return;
        }
        case State::StartNewRound:
            // The flag is set by FinishLoad and used up here. It is reached from OnSceneLoaded, or
            // from the branch below, which polls an operation that is done while the scene name
            // shows that FinishLoad has not run for it.
            if (_runtime.isLoadLevelDone.value_or(false)) {
                _runtime.isLoadLevelDone.reset();
                ChangeState(State::PendingLocalPlayerReady);
            } else if (const auto& load = _runtime.loadSceneAsyncOperation;
                       load && load->isDone() && !_runtime.loadSceneName.empty()) {
                FinishLoad();
            }
            return;
        case State::PendingLocalPlayerReady:
            UpdatePendingLocalPlayerReady();
            return;
        case State::PendingAllPlayersReady: {
            // Clients that are not the master go straight on and wait in StartRoundTimer for the
            // published countdown. The master holds it back until the round's players have loaded.
            if (!IsMasterClient() || AllPlayersLevelLoaded()) {
                ChangeState(State::StartRoundTimer);
                return;
            }
            if (_allReadyWaitStart &&
                Engine::Time::time() - *_allReadyWaitStart >= kLevelLoadedTimeoutSeconds) {
                std::string late;
                // Collects the players who have not reported this round, for the warning only.
                // CurrentRoom() needs no test in the loop, since the list is empty without a room.
                for (const std::int32_t actor : RoundActorsInRoom()) {
                    const Net::RoomPlayer* player = CurrentRoom()->GetPlayer(actor);
                    std::uint8_t loaded = 0;
                    if (player == nullptr ||
                        !player->customProperties().TryGet(
                            Net::PropertyKey(NetworkCodes::Property::LevelLoaded), loaded) ||
                        loaded != _runtime.roundData->index) {
                        late += " " + std::to_string(actor);
                    }
                }
                LogWarning(this, "PendingAllPlayersReady: the round starts without players" + late +
                                     ", who did not load it in time");
                ChangeState(State::StartRoundTimer);
            }
            return;
        }
        case State::StartRoundTimer:
            // Master and other clients alike wait for the start timestamp to show up in the room
            // properties, so the countdown runs from the same moment everywhere.
            if (RoundTimerStarted().value_or(false)) {
                ChangeState(State::WaitPlaying);
            }
            return;
        case State::WaitPlaying: {
            const std::optional<float> remaining = RoundTimerRemaining();
            if (!remaining || *remaining > 0.f) {
                return;
            }
            // Offline the countdown has length 0, so what holds the round back is the player: it
            // starts with the first horizontal or vertical input.
            if (NetworkManager::OfflineMode()) {
                NetworkPlayerController* local = NetworkPlayerController::localPlayer();
                if (local == nullptr ||
                    (local->actions().horizontal == 0.f && local->actions().vertical == 0.f)) {
                    return;
                }
            }
            ChangeState(State::Playing);
            return;
        }
        case State::RoundOverQualified:
            // The delay is measured from the verdict's own timestamp, not from entry into the
            // state, so a client that becomes master in between continues at the same moment.
            if (IsMasterClient() && !_continuePending && _runtime.roundOverData &&
                _runtime.roundOverData->timestamp &&
                ElapsedSeconds(*_runtime.roundOverData->timestamp) >=
                    _settings.roundOverContinueDelay) {
                // Once: the next round's description moves the state on.
                _continuePending = true;
                OnClickContinue();
            }
            return;
        default:
            return;
    }
}

// Runs on each update until arena, own car and the loaded report are done, in that order. A step
// that fails returns and is tried again on the next update, while finished steps are skipped by
// their tests.
void GameModeBattleRoyale::UpdatePendingLocalPlayerReady() {
    if (!_runtime.roundData) {
        return;
    }
    if (!_runtime.isLevelReady()) {
        GameKit::HexGrid* grid = _runtime.hexGrid.get();
        if (grid == nullptr) {
            return;
        }
        // Old tiles go first so that the new map does not end up among them. A grid that is still
        // incomplete after this is generated again on the next update.
        grid->DestroyTiles();
        grid->GenerateMap(_runtime.roundData->mapSize);
        if (!_runtime.isLevelReady()) {
            return;
        }
        if (GameKit::GameplayManager* manager = gameManager()) {
            manager->SetLoaded();
        }
    }
    if (!_runtime.isLocalPlayerSpawned()) {
        std::optional<int> number = GameKit::NetworkPlayerNumbering::GetPlayerNumber(LocalPlayer());
        // Online the humans of the round take its first places, in the order every client knows.
        if (const Net::RoomPlayer* local = LocalPlayer();
            local != nullptr && !NetworkManager::OfflineMode()) {
            // _roundActors is sorted, so the index in it is a place all clients agree on without
            // asking: with actors 2, 5 and 7, actor 5 takes place 1. Offline, or when not found
            // there, the player number is used.
            const auto it =
                std::find(_roundActors.begin(), _roundActors.end(), local->actorNumber());
            if (it != _roundActors.end()) {
                number = static_cast<int>(it - _roundActors.begin());
            }
        }
        if (!number || !SpawnCar(false, *number) || !_runtime.isLocalPlayerSpawned()) {
            return;
        }
    }
    // Reported only after the car exists. The master counts cars as soon as everyone has loaded,
    // so an earlier report could publish a number without this car.
    if (Net::Client* client = Client()) {
        Net::PropertyTable loaded;
        loaded.Set(Net::PropertyKey(NetworkCodes::Property::LevelLoaded),
                   static_cast<std::uint8_t>(_runtime.roundData->index));
        client->SetLocalPlayerProperties(loaded);
    }
    ChangeState(State::PendingAllPlayersReady);
}

bool GameModeBattleRoyale::AllPlayersLevelLoaded() const {
    const Net::Room* room = CurrentRoom();
    if (room == nullptr || !_runtime.roundData) {
        return false;
    }
    // Only the players of the round: the eliminated ones still in the room load nothing.
    const auto index = static_cast<std::uint8_t>(_runtime.roundData->index);
    const std::vector<std::int32_t> actors = RoundActorsInRoom();
    // The value must equal this round's index, as a player still carries the index of the round
    // before. A player gone from the room is not in the list and does not hold up the others.
    return std::all_of(actors.begin(), actors.end(), [room, index](std::int32_t actor) {
        const Net::RoomPlayer* p = room->GetPlayer(actor);
        std::uint8_t loaded = 0;
        return p != nullptr &&
               p->customProperties().TryGet(Net::PropertyKey(NetworkCodes::Property::LevelLoaded),
                                            loaded) &&
               loaded == index;
    });
}

// A player whom the room still lists as inactive counts as gone, so the master may report that
// player out.
bool GameModeBattleRoyale::InRoom(std::int32_t actor) const {
    const Net::Room* room = CurrentRoom();
    const Net::RoomPlayer* player = room != nullptr ? room->GetPlayer(actor) : nullptr;
    return player != nullptr && !player->isInactive();
}

// Keeps the order of _roundActors. An empty result means that there is no room or that none of the
// round's humans is still active in it.
std::vector<std::int32_t> GameModeBattleRoyale::RoundActorsInRoom() const {
    std::vector<std::int32_t> actors;
    for (const std::int32_t actor : _roundActors) {
        if (InRoom(actor)) {
            actors.push_back(actor);
        }
    }
    return actors;
}

// Ranks a car from 0, the best, by when it went out. With 4 cars and reports A at 100, B at 200
// and C at 300, A gets 4 - 1 - 0 = 3, B gets 2 and C gets 1; a car without a report is still alive
// and gets 0. Works on a sorted copy, because reports may arrive in another order on each client.
int GameModeBattleRoyale::LastRoundRank(const std::vector<PlayerRoundOver>& outs,
                                        const PlayerIdentifier& car, int cars) {
    std::vector<PlayerRoundOver> ordered = outs;
    std::sort(
        ordered.begin(), ordered.end(), [](const PlayerRoundOver& a, const PlayerRoundOver& b) {
            // Wrapping service milliseconds: the sign of the difference orders them.
            const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.timestamp) -
                                                         static_cast<std::uint32_t>(b.timestamp));
            if (delta != 0) {
                return delta < 0;
            }
            // Two cars out in the same millisecond are ordered by hash, which gives the same
            // ranking whatever order the reports came in.
            return a.playerIdentifier.GetHash() < b.playerIdentifier.GetHash();
        });
    const int hash = car.GetHash();
    const auto it = std::find_if(ordered.begin(), ordered.end(), [hash](const PlayerRoundOver& e) {
        return e.playerIdentifier.GetHash() == hash;
    });
    if (it == ordered.end()) {
        return 0;
    }
    const int position = static_cast<int>(it - ordered.begin());
    // The larger of the published count and the reports is used, so a count that is too small
    // cannot push ranks below what the list itself shows.
    return std::max(std::max(cars, static_cast<int>(ordered.size())) - 1 - position, 0);
}

// Between 2 and the room's size: a minimum of 6 in a room for 4 needs 4 players, and a minimum of
// 1 still needs 2.
int GameModeBattleRoyale::PlayersNeededOnline(int minPlayers, int roomMaxPlayers) {
    return std::min(std::max(minPlayers, 2), std::max(roomMaxPlayers, 2));
}

int GameModeBattleRoyale::OnlineMinPlayers() const {
    return Engine::Application::IsDevelopmentBuild() ? _settings.devBuild_onlineMinPlayers
                                                     : _settings.onlineMinPlayers;
}

// Offline the free places are filled in every case. Online one of the conditions is enough: the
// remote override, a remote minimum of 0 or 1, or the mode's own setting.
bool GameModeBattleRoyale::ShouldFillWithAIs() const {
    if (NetworkManager::OfflineMode()) {
        return true;
    }
    return (_remoteConfig != nullptr && (_remoteConfig->OnlineFillWithAIsOverride ||
                                         _remoteConfig->OnlineMinPlayersOverride == 0 ||
                                         _remoteConfig->OnlineMinPlayersOverride == 1)) ||
           _settings.onlineFillWithAIs;
}

// Adds AI cars until the round has its designed number. For 8 cars and 3 humans who are all
// present, 5 are spawned in places 3 to 7, after the humans' places 0 to 2.
void GameModeBattleRoyale::FillWithAIs() {
    if (!ShouldFillWithAIs() || !_runtime.roundData) {
        return;
    }
    const Net::Room* room = CurrentRoom();
    const GameKit::PlayerManager* players = playerManager();
    // Online the humans of the round, not of the room: the eliminated may still be in it.
    const int humans = NetworkManager::OfflineMode() || _roundActors.empty()
                           ? (room != nullptr ? room->playerCount() : 0)
                           : static_cast<int>(RoundActorsInRoom().size());
    // Counts the round's humans including those who left. The others keep the index they had in
    // _roundActors, so the AI places must begin after the full list.
    const int places = NetworkManager::OfflineMode() || _roundActors.empty()
                           ? humans
                           : static_cast<int>(_roundActors.size());
    // Cars already in the scene count too, so running this a second time adds only what is
    // missing. The human count covers players whose cars are not here yet.
    const int present = std::max(humans, players != nullptr ? players->numPlayers() : 0);
    const int count = _runtime.roundData->numPlayers - present;
    for (int i = 0; i < count; ++i) {
        // AI cars take the places after the players'.
        if (!SpawnCar(true, places + _spawnedAIs)) {
            LogError(this, "FillWithAIs: SpawnPlayer failed");
            // A failed spawn leaves _spawnedAIs as it is, so the next attempt uses the same place.
            continue;
        }
        ++_spawnedAIs;
    }
}

void GameModeBattleRoyale::DestroyOwnCars() {
    // The room keeps networked cars across scene loads: the last round's go before the next
    // round's take their ids and places. Offline the scene load takes them.
    Net::Client* client = Client();
    const GameKit::PlayerManager* players = playerManager();
    if (client == nullptr || players == nullptr || NetworkManager::OfflineMode() ||
        client->currentRoom() == nullptr) {
        return;
    }
    const std::int32_t local =
        client->localPlayer() != nullptr ? client->localPlayer()->actorNumber() : 0;
    // Collected first and destroyed afterwards, since destroying a car can change the player list
    // being walked. The references drop objects that have gone in the meantime.
    std::vector<Engine::Ref<Net::NetworkObject>> views;
    for (GameKit::PlayerController* car : players->players()) {
        auto* network = dynamic_cast<NetworkPlayerController*>(car);
        Net::NetworkObject* view = network != nullptr ? network->networkObjectView() : nullptr;
        // A client removes what it owns, and the master also the room's objects, which include the
        // AI cars. Other players' cars are left to their own clients.
        if (view != nullptr && (view->ownerActorNumber() == local ||
                                (view->isRoomObject() && client->isMasterClient()))) {
            views.emplace_back(view);
        }
    }
    for (const Engine::Ref<Net::NetworkObject>& view : views) {
        if (Net::NetworkObject* live = view.get()) {
            client->Destroy(*live);
        }
    }
}

// Spawns one car at place `slot` of the start circle. It needs the finished arena and the round's
// data, and returns false without them or when the spawner gives no car; the caller then decides
// whether to try again.
bool GameModeBattleRoyale::SpawnCar(bool ai, int slot) {
    GameKit::NetworkPlayerManager* spawner = GameKit::NetworkPlayerManager::Instance();
    const GameKit::HexGrid* grid = _runtime.hexGrid.get();
    if (spawner == nullptr || grid == nullptr || !grid->tilesHexLayout() || !grid->mapSize() ||
        !_runtime.roundData) {
        LogError(this, "SpawnPlayer: no spawner or arena");
        return false;
    }
    // The circle has as many places as the round has cars, however many the room was made for.
    const GameKit::SpawnPose pose =
        GameKit::SpawnCirclePose(*grid->tilesHexLayout(), *grid->mapSize(), slot,
                                 _runtime.roundData->numPlayers, _spawnHeight);
    using Type = GameKit::NetworkPlayerManager::PlayerControllerType;
    return spawner->SpawnPlayerController(ai ? Type::AI : Type::LocalPlayer, pose) != nullptr;
}

// ---- round countdown and start-match timer

void GameModeBattleRoyale::SendStartRound() {
    Net::Client* client = Client();
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "SendStartRound: not IsConnectedAndReady");
        return;
    }
    if (client == nullptr || !client->isMasterClient()) {
        LogError(this, "SendStartRound: not IsMasterClient");
        return;
    }
    if (client->currentRoom() == nullptr) {
        LogError(this, "SendStartRound: null CurrentRoom");
        return;
    }
    if (!_runtime.roundData) {
        LogError(this, "SendStartRound: null roundData");
        return;
    }
    const GameKit::PlayerManager* players = playerManager();
    // Index, start time and car count go out in one call. RoundTimerStarted needs the first two
    // together, and roundNumPlayerRoundOversTarget needs the third.
    Net::PropertyTable changes;
    changes.Set(Net::PropertyKey(NetworkCodes::Property::StartRoundTimerIndex),
                static_cast<std::uint8_t>(_runtime.roundData->index));
    changes.Set(Net::PropertyKey(NetworkCodes::Property::StartRoundTimerStartTimestamp),
                client->ServerTimestamp());
    // The count travels as a byte, so it is held to 0 to 255 before the cast, which would
    // otherwise wrap.
    changes.Set(Net::PropertyKey(NetworkCodes::Property::StartRoundNumPlayers),
                static_cast<std::uint8_t>(
                    std::clamp(players != nullptr ? players->numPlayers() : 0, 0, 255)));
    if (!client->SetRoomProperties(changes)) {
        LogError(this, "SendStartRound: SetCustomProperties failed");
        return;
    }
    client->SendOutgoing();
}

std::optional<bool> GameModeBattleRoyale::RoundTimerStarted() const {
    if (!_runtime.roundData) {
        LogError(this, "GetStartRoundTimerElapsedTime: null roundData");
        return false;
    }
    std::uint8_t index = 0;
    std::int32_t start = 0;
    // The properties of the last round stay in the room. Without the index test round 2 would take
    // round 1's old timestamp for its own and start with its countdown already over.
    return RoomProperty(NetworkCodes::Property::StartRoundTimerIndex, index) &&
           index == _runtime.roundData->index &&
           RoomProperty(NetworkCodes::Property::StartRoundTimerStartTimestamp, start);
}

std::optional<float> GameModeBattleRoyale::RoundTimerRemaining() const {
    const float duration =
        NetworkManager::OfflineMode() ? 0.f : static_cast<float>(_settings.onlineStartDelay);
    // A countdown that has not started reports its full length, so WaitPlaying cannot take it for
    // finished, except offline, where the length is 0.
    if (!RoundTimerStarted().value_or(false)) {
        return duration;
    }
    std::int32_t start = 0;
    RoomProperty(NetworkCodes::Property::StartRoundTimerStartTimestamp, start);
    // With a delay of 3 seconds and 1.2 elapsed, 1.8 are left, which startRoundTimer shows as 2. A
    // late update gives 0, not a negative time.
    return std::max(0.f, duration - static_cast<float>(ElapsedSeconds(start)));
}

void GameModeBattleRoyale::TrySetStartMatchTimer() {
    Net::Client* client = Client();
    if (client == nullptr || client->currentRoom() == nullptr) {
        return;
    }
    const std::int32_t now = client->ServerTimestamp();
    Net::PropertyTable changes;
    changes.Set(Net::PropertyKey(NetworkCodes::Property::StartMatchTimerStartTimestamp), now);
    // The counter rises only when the request was accepted, so a refused one is repeated by
    // OnStateUpdate on a later update.
    if (client->SetRoomProperties(changes)) {
        _runtime.startMatchTimerStartTimestampSet = now;
        ++_runtime.startMatchTimerStartTimestampSetNum;
    }
}

// ---- messages

bool GameModeBattleRoyale::RaiseEvent(std::uint8_t code, Net::ReceivedEvent payload) {
    Net::Client* client = Client();
    if (client == nullptr || !NetworkManager::IsConnectedAndReady()) {
        LogError(this, "RaiseEvent: not IsConnectedAndReady");
        return false;
    }
    bool sent = false;
    if (const Net::PropertyTable* table = payload.table()) {
        sent = client->RaiseEvent(code, *table);
    } else {
        sent = client->RaiseEvent(code, payload.bytes());
    }
    if (!sent) {
        LogError(this, "RaiseEvent: failed");
    }
    client->SendOutgoing();
    if (const Net::RoomPlayer* local = client->localPlayer()) {
        payload.code = code;
        payload.sender = local->actorNumber();
        HandleEvent(code, local->actorNumber(), payload);
    }
    // Nothing after HandleEvent touches a member, as the mode may no longer exist by then.
    return sent;
}

void GameModeBattleRoyale::OnEvent(Net::ReceivedEvent& event) {
    HandleEvent(event.code, event.sender, event);
}

// Shared by events from the network and by the client's own from RaiseEvent, so a rule placed in a
// receive method holds for both. Codes that belong to others are ignored.
void GameModeBattleRoyale::HandleEvent(std::uint8_t code, std::int32_t sender,
                                       Net::ReceivedEvent& event) {
    switch (code) {
        case NetworkCodes::Event::RoundOver:
            ReceiveRoundOver(sender, event);
            break;
        case NetworkCodes::Event::PlayerRoundOver:
            ReceivePlayerRoundOver(sender, event);
            break;
        case NetworkCodes::Event::LoadRound:
            ReceiveLoadRound(sender, event);
            break;
        default:
            break;
    }
}

bool GameModeBattleRoyale::SenderIsMaster(std::int32_t sender) const {
    const Net::Room* room = CurrentRoom();
    // Compared with the room's current master: after a switch, messages from the old one are
    // refused. Actor 0 is no player and does not pass, even if the room should name no master.
    return room != nullptr && sender != 0 && sender == room->masterActorNumber();
}

// Decides whether a sender may report this car as out. A human's car is reported by that human, an
// AI car by the client that controls it, so that clients do not declare each other's cars out.
bool GameModeBattleRoyale::SenderSimulates(std::int32_t sender,
                                           const PlayerIdentifier& identifier) const {
    if (sender == 0) {
        return false;
    }
    if (identifier.actorNumber) {
        // The master speaks for a human who left the room.
        return sender == *identifier.actorNumber ||
               (SenderIsMaster(sender) && !InRoom(*identifier.actorNumber));
    }
    // An AI car: whoever controls its networked object, which is the master for room objects.
    const Net::Client* client = Client();
    const Net::NetworkObject* view =
        client != nullptr && identifier.viewId ? client->FindObject(*identifier.viewId) : nullptr;
    // With the object already gone its controller cannot be asked, and the word falls to the
    // master.
    if (view != nullptr) {
        return view->controllerActorNumber() == sender;
    }
    return SenderIsMaster(sender);
}

void GameModeBattleRoyale::SendLoadRound() {
    if (!IsMasterClient()) {
        LogError(this, "SendLoadRound: not IsMasterClient");
        return;
    }
    // Asks for the round after the current one, or the first when there is none yet. Past the last
    // spec there is no next round, which ends in the same error as a failed serialisation.
    const std::optional<RoundData> next = NewRound(_runtime.roundData);
    const Net::ByteSlice* slice = next ? GameKit::Serialization::Serialize(*next) : nullptr;
    if (slice == nullptr) {
        LogError(this, "SendLoadRound: Serialize failed");
        return;
    }
    Net::ReceivedEvent payload;
    // The bytes are copied into the payload so that it does not depend on the serialiser's slice.
    payload.content = std::vector<std::uint8_t>(slice->bytes().begin(), slice->bytes().end());
    // The master's own state moves here too: RaiseEvent leads to ReceiveLoadRound on this client
    // before it returns.
    RaiseEvent(NetworkCodes::Event::LoadRound, std::move(payload));
}

// Reads a record that only the master may send. The content is decoded only for the master's
// events, while a slice is released in either case, after decoding, which still reads from it. A
// foreign sender and unreadable content are logged and both give none.
template <class T>
std::optional<T> GameModeBattleRoyale::ReadFromMaster(std::string_view receiver,
                                                      std::int32_t sender,
                                                      Net::ReceivedEvent& event) const {
    const bool fromMaster = SenderIsMaster(sender);
    std::optional<T> read;
    if (fromMaster) {
        read = GameKit::Serialization::Deserialize<T>(event.content);
    }
    if (Net::ByteSlice* slice = event.slice()) {
        slice->Release();
    }
    if (!fromMaster) {
        LogWarning(this, std::string(receiver) + ": sender " + std::to_string(sender) +
                             " is not the master");
    } else if (!read) {
        LogError(this, std::string(receiver) + ": Deserialize failed");
    }
    return read;
}

void GameModeBattleRoyale::ReceiveLoadRound(std::int32_t sender, Net::ReceivedEvent& event) {
    const std::optional<RoundData> round =
        ReadFromMaster<RoundData>("ReceiveLoadRound", sender, event);
    if (!round) {
        return;
    }
    if (!RoundData::IsNewRound(_runtime.roundData, *round)) {
        Log(this, "ReceiveLoadRound: not IsNewRound");
    }
    // The humans of the round: the room's in the first, the qualified ones later.
    std::vector<std::int32_t> actors;
    // The first round has no verdict before it, so everyone active in the room plays. From the
    // second on only the humans named in the last verdict do, even if eliminated players are still
    // in the room.
    if (round->index <= 1 || !_lastQualifiedActors) {
        if (const Net::Room* room = CurrentRoom()) {
            for (const auto& player : room->players()) {
                if (player != nullptr && !player->isInactive()) {
                    actors.push_back(player->actorNumber());
                }
            }
        }
    } else {
        actors = *_lastQualifiedActors;
    }
    // The order decides the start places, so it must be the same on all clients whatever order the
    // room or the verdict lists them in.
    std::sort(actors.begin(), actors.end());
    const Net::RoomPlayer* local = LocalPlayer();
    const bool inRound = local != nullptr && std::find(actors.begin(), actors.end(),
                                                       local->actorNumber()) != actors.end();
    // An eliminated client, or one that finished its match, stays on its result and does not
    // follow the others. Offline there is a single human, who goes into every round.
    if (!NetworkManager::OfflineMode() &&
        (!inRound || _runtime.state == State::RoundOverEliminated ||
         _runtime.state == State::MatchOver)) {
        Log(this, "ReceiveLoadRound: not in round " + std::to_string(round->index));
        return;
    }
    // Written only after the check above, so a client that sits the round out keeps the data its
    // result screen reads.
    _roundActors = std::move(actors);
    _runtime.roundData = *round;
    // The old verdict would otherwise keep answering isLastRound and roundIndex for the new round.
    _runtime.roundOverData.reset();
    // A newer round while the last one still loads: its scene replaces the one on the way.
    if (_runtime.state == State::StartNewRound && !_pendingChangeState) {
        EnterState(State::StartNewRound);
        return;
    }
    ChangeState(State::StartNewRound);
}

// A player takes precedence over the car, so a human is named by actor number on every path, with
// or without a car. A car without a player is named by its view id; with neither the result is
// empty and callers test for it.
GameModeBattleRoyale::PlayerIdentifier GameModeBattleRoyale::Make(
    const Net::RoomPlayer* player, const NetworkPlayerController* car) {
    if (player != nullptr) {
        return PlayerIdentifier(player->actorNumber(), 0);
    }
    if (car != nullptr) {
        if (const std::optional<std::int32_t> id = car->networkObjectViewID()) {
            return PlayerIdentifier(0, *id);
        }
    }
    return {};
}

// Reports a car out, from the client responsible for it. Death, removal, the dead flag and leaving
// can all lead here for the same car, so the report is sent only if the car is not yet listed for
// this round, and only while Playing.
void GameModeBattleRoyale::SendPlayerRoundOver(const Net::RoomPlayer* player,
                                               NetworkPlayerController* car) {
    // Shutting down removes the cars as well, which must not be announced as losing them.
    if (world().quitRequested() || world().hasQuit()) {
        return;
    }
    if (player != nullptr && !player->isLocal()) {
        return;
    }
    if (car != nullptr && !car->hasAuthority()) {
        return;
    }
    const PlayerIdentifier identifier = Make(player, car);
    if (!identifier.isValid()) {
        LogError(this, "SendPlayerRoundOver: invalid playerIdentifier");
        return;
    }
    if (!_runtime.roundData) {
        LogError(this, "SendPlayerRoundOver: null roundData");
        return;
    }
    if (!NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr) {
        return;
    }
    const int index = _runtime.roundData->index;
    if (IsPlayerRoundOver(index, identifier) || _runtime.state != State::Playing) {
        return;
    }
    RaisePlayerRoundOver(index, identifier);
    // The client handles its own report inside RaiseEvent, so the entry must be there by now; if
    // it is missing, the report was refused or could not be handled.
    if (!IsPlayerRoundOver(index, identifier)) {
        LogError(this, "SendPlayerRoundOver: RaiseEvent/SetPlayerRoundOver failed");
    }
}

// Files a report, brings the car here into line with it and then checks the round. Malformed
// reports, and reports from a client that does not run the car, change nothing.
void GameModeBattleRoyale::ReceivePlayerRoundOver(std::int32_t sender,
                                                  const Net::ReceivedEvent& event) {
    const Net::PropertyTable* table = event.table();
    if (table == nullptr) {
        LogError(this, "ReceivePlayerRoundOver: invalid customData");
        return;
    }
    std::string error;
    const std::optional<BattleRoyale::PlayerRoundOverMessage> message =
        BattleRoyale::PlayerRoundOverMessage::Decode(*table, error);
    if (!message) {
        LogError(this, "ReceivePlayerRoundOver: " + error);
        return;
    }
    const PlayerIdentifier& identifier = message->playerIdentifier;
    if (!SenderSimulates(sender, identifier)) {
        LogWarning(this, "ReceivePlayerRoundOver: sender " + std::to_string(sender) +
                             " does not simulate the car");
        return;
    }
    // Recorded before the car is killed: a death that leads back to SendPlayerRoundOver then finds
    // the car listed and sends no second report. The round comes from the message, so a late
    // report lands in its own round's list.
    SetPlayerRoundOver(message->roundIndex, identifier, message->timestamp);
    if (NetworkPlayerController* car = FindPlayerController(identifier);
        car != nullptr && !car->isDead()) {
        car->Kill(true);
    }
    // Offline the player's own exit ends the round at once. Online CheckRoundOver decides, as the
    // player watches until the round is over. An AI car has no actor number and does not match.
    if (const Net::RoomPlayer* local = LocalPlayer();
        local != nullptr && identifier.actorNumber == local->actorNumber() &&
        NetworkManager::OfflineMode()) {
        ChangeState(State::LocalPlayerRoundOver);
    }
    CheckRoundOver();
}

void GameModeBattleRoyale::SetPlayerRoundOver(int roundIndex, const PlayerIdentifier& identifier,
                                              std::int32_t timestamp) {
    if (!identifier.isValid()) {
        LogError(this, "SetPlayerRoundOver: invalid playerIdentifier");
        return;
    }
    if (!_runtime.playerRoundOver) {
        _runtime.playerRoundOver.emplace();
    }
    std::vector<PlayerRoundOver>& list = (*_runtime.playerRoundOver)[roundIndex];
    const int hash = identifier.GetHash();
    // The first report of a car stays. A duplicate cannot move its timestamp, on which the last
    // round's ranking rests.
    if (std::none_of(list.begin(), list.end(), [hash](const PlayerRoundOver& entry) {
            return entry.playerIdentifier.GetHash() == hash;
        })) {
        list.push_back({identifier, timestamp});
    }
}

bool GameModeBattleRoyale::IsPlayerRoundOver(int roundIndex,
                                             const PlayerIdentifier& identifier) const {
    if (!identifier.isValid()) {
        LogError(this, "IsPlayerRoundOver: invalid playerIdentifier");
        return false;
    }
    if (!_runtime.playerRoundOver) {
        return false;
    }
    const auto it = _runtime.playerRoundOver->find(roundIndex);
    if (it == _runtime.playerRoundOver->end()) {
        return false;
    }
    const int hash = identifier.GetHash();
    return std::any_of(it->second.begin(), it->second.end(), [hash](const PlayerRoundOver& e) {
        return e.playerIdentifier.GetHash() == hash;
    });
}

NetworkPlayerController* GameModeBattleRoyale::FindPlayerController(
    const PlayerIdentifier& identifier) const {
    if (!identifier.isValid()) {
        LogError(this, "FindPlayerController: invalid playerIdentifier");
        return nullptr;
    }
    if (identifier.actorNumber) {
        const Net::Room* room = CurrentRoom();
        const Net::RoomPlayer* player =
            room != nullptr ? room->GetPlayer(*identifier.actorNumber) : nullptr;
        return player != nullptr ? NetworkPlayerController::Find(player) : nullptr;
    }
    // A valid identifier without an actor number has a view id, so it can be read without a test
    // here.
    return NetworkPlayerController::Find(*identifier.viewId);
}

// ---- round judging

bool GameModeBattleRoyale::IsRoomCar(const NetworkPlayerController& car) {
    const Net::NetworkObject* view = car.networkObjectView();
    return view == nullptr || view->isRoomObject();
}

// Common end of a death and of a removal, since either takes the car out of the round. The round
// is checked even when this client sends no report, because somebody else's may complete it.
void GameModeBattleRoyale::OnPlayerRoundOver(GameKit::PlayerController& car) {
    if (world().quitRequested() || world().hasQuit()) {
        return;
    }
    auto* network = dynamic_cast<NetworkPlayerController*>(&car);
    if (network == nullptr) {
        LogError(this, "OnPlayerRoundOver: invalid type");
        return;
    }
    // A human's car whose player has gone is no AI car (a bot's car is AI-driven too): the
    // master reports that player by its actor number.
    if (network->GetPlayer() != nullptr || IsRoomCar(*network)) {
        SendPlayerRoundOver(network->GetPlayer(), network);
    }
    CheckRoundOver();
}

void GameModeBattleRoyale::OnPlayerDead(GameKit::PlayerController& car) {
    OnPlayerRoundOver(car);
}

void GameModeBattleRoyale::OnPlayerRemoved(GameKit::PlayerController& car) {
    OnPlayerRoundOver(car);
}

void GameModeBattleRoyale::OnPlayerLeft(Net::RoomPlayer& player) {
    // Does something only if the leaving player is this client's own. For others the master
    // reports below, as the player can no longer do it.
    SendPlayerRoundOver(&player, nullptr);
    if (IsMasterClient()) {
        ReportPlayerOut(player.actorNumber());
    }
    CheckRoundOver();
}

// Lets the master put a departed player on the list, without which the round could wait for a car
// that will not go out. Skipped once the round has its verdict, and for actors who were not in the
// round.
void GameModeBattleRoyale::ReportPlayerOut(std::int32_t actor) {
    if (!_runtime.roundData || _verdictRound >= _runtime.roundData->index ||
        !NetworkManager::IsConnectedAndReady() || CurrentRoom() == nullptr ||
        std::find(_roundActors.begin(), _roundActors.end(), actor) == _roundActors.end()) {
        return;
    }
    switch (_runtime.state) {
        case State::WaitPlaying:
        case State::Playing:
        case State::LocalPlayerRoundOver:
        // An eliminated master still has to complete the round for the others, so its own
        // elimination does not end this duty.
        case State::RoundOverEliminated:
            break;
        default:
            return;
    }
    const PlayerIdentifier identifier(actor, 0);
    const int index = _runtime.roundData->index;
    if (IsPlayerRoundOver(index, identifier)) {
        return;
    }
    Log(this, "ReportPlayerOut: player " + std::to_string(actor) + " left round " +
                  std::to_string(index));
    RaisePlayerRoundOver(index, identifier);
}

void GameModeBattleRoyale::RaisePlayerRoundOver(int roundIndex,
                                                const PlayerIdentifier& identifier) {
    BattleRoyale::PlayerRoundOverMessage message;
    message.roundIndex = roundIndex;
    message.playerIdentifier = identifier;
    // The sender's moment of reporting stands for the moment the car went out; all clients rank by
    // this value and not by arrival time.
    message.timestamp = ServerTimestamp();
    Net::ReceivedEvent payload;
    payload.content = message.Encode();
    RaiseEvent(NetworkCodes::Event::PlayerRoundOver, std::move(payload));
}

void GameModeBattleRoyale::OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                                     const Net::PropertyTable& changed) {
    const Net::PropertyValue* dead =
        changed.Find(Net::PropertyKey(NetworkCodes::Property::PlayerDead));
    if (dead == nullptr) {
        return;
    }
    const bool* flag = dead->TryGet<bool>();
    // Only a change to true counts; clearing the flag for a new round reports nothing. The report
    // itself goes out only on the target's own client, while the check runs on all of them.
    if (flag != nullptr && *flag) {
        SendPlayerRoundOver(&target, nullptr);
        CheckRoundOver();
    }
}

void GameModeBattleRoyale::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    (void)changed;
    if (NetworkManager::IsConnectedAndReady()) {
        // The number of started cars is a room property, so the target may become known only now,
        // after the reports that reach it.
        CheckRoundOver();
    }
}

void GameModeBattleRoyale::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    (void)newMaster;
    // The notes about the old master's timer request do not apply to the new one. With the counter
    // at 0, OnStateUpdate may ask for a countdown if the room has none.
    _runtime.startMatchTimerStartTimestampSet.reset();
    _runtime.startMatchTimerStartTimestampSetNum = 0;
    _runtime.startMatchTimerWorkaroundPending = false;
    if (IsMasterClient()) {
        Log(this, "OnMasterClientSwitched: this client is the master now, in state " +
                      StateName(_runtime.state));
        // The old master's car (and any other human gone meanwhile) is out of the round.
        for (const std::int32_t actor : std::vector<std::int32_t>(_roundActors)) {
            if (!InRoom(actor)) {
                ReportPlayerOut(actor);
            }
        }
        // The old master was still to fill the round and start its countdown.
        if (_runtime.state == State::StartRoundTimer && !RoundTimerStarted().value_or(false)) {
            // Goes one state back so that the next update enters StartRoundTimer again, this time
            // as master. The entry code then fills the round and sends the countdown, which
            // everybody still waits for.
            ChangeState(State::PendingAllPlayersReady);
        }
    }
    CheckRoundOver();
}

bool GameModeBattleRoyale::IsRoundOver() const {
    const std::optional<int> count = roundNumPlayerRoundOvers();
    if (const std::optional<int> target = roundNumPlayerRoundOversTarget()) {
        // With 8 cars and 4 qualifying, the fourth report makes this true. More reports than
        // needed count as well, since several cars can go out together.
        return count.value_or(0) >= *target;
    }
    Log(this, "IsRoundOver: null GetNumPlayerRoundOversTarget");
    return false;
}

// Judges the round after each event that could end it, and may be called at any time: outside
// play, without reports or after the verdict it does nothing new. When the round is over, or
// offline when the local car is out, it stops play here; the last round then ends the match on
// each client, while earlier rounds wait for the master's verdict.
void GameModeBattleRoyale::CheckRoundOver() {
    // An eliminated master still judges the round it was eliminated in.
    const bool judging = _runtime.state == State::RoundOverEliminated && IsMasterClient();
    if (world().quitRequested() || world().hasQuit() || !NetworkManager::IsConnectedAndReady() ||
        CurrentRoom() == nullptr ||
        (_runtime.state != State::Playing && _runtime.state != State::LocalPlayerRoundOver &&
         !judging)) {
        return;
    }
    if (!_runtime.roundData) {
        LogError(this, "CheckRoundOver: null roundData");
        return;
    }
    if (!_runtime.playerRoundOver) {
        return;
    }
    const auto it = _runtime.playerRoundOver->find(_runtime.roundData->index);
    if (it == _runtime.playerRoundOver->end()) {
        return;
    }
    const std::vector<PlayerRoundOver>& list = it->second;
    // Evaluated before a state change below runs listeners, so the decision rests on one view of
    // the round.
    const bool roundOver = IsRoundOver();
    const bool unjudged = _verdictRound < _runtime.roundData->index;
    // The master names who qualified once enough cars are out, and only once a round.
    const auto judge = [this, roundOver, unjudged] {
        // Whether this client is the master is asked at the moment of judging, after the state
        // changes, not when the check began.
        if (roundOver && unjudged && IsMasterClient()) {
            SendRoundOver();
        }
    };
    // The eliminated master already shows its own result; it sends the verdict for the others and
    // keeps its state.
    if (judging) {
        judge();
        return;
    }
    bool localOut = false;
    if (const Net::RoomPlayer* local = LocalPlayer()) {
        const std::int32_t actor = local->actorNumber();
        localOut = std::any_of(list.begin(), list.end(), [actor](const PlayerRoundOver& entry) {
            return entry.playerIdentifier.actorNumber == actor;
        });
    } else {
        LogError(this, "IsLocalPlayerRoundOver: null LocalPlayer");
    }
    if (!roundOver && !localOut) {
        return;
    }
    // Online a car out watches the rest of the round: its result freezes every car here, and
    // the master still drives the AI cars the others see.
    if (!roundOver && !NetworkManager::OfflineMode()) {
        return;
    }
    const Engine::Ref<GameModeBattleRoyale> self(this);
    // When called from the entry of Playing this is only queued, and the result state requested
    // below replaces it.
    ChangeState(State::LocalPlayerRoundOver);
    if (!self) {
        return;
    }
    if (_runtime.roundData->isLastRound) {
        // Before SetMatchOver, because SendRoundOver expects a state of play and MatchOver is
        // none. The verdict's handling leaves the state alone in the last round.
        judge();
        if (!self) {
            return;
        }
        SetMatchOver();
        return;
    }
    if (localOut) {
        // Before the verdict, whose handling then finds RoundOverEliminated and leaves it. The
        // other way round the verdict would already have moved the state, and
        // SetRoundOverEliminated would refuse it.
        SetRoundOverEliminated();
        if (!self) {
            return;
        }
    }
    // Survivors on other clients stay in LocalPlayerRoundOver until this verdict reaches them and
    // qualifies or eliminates them.
    judge();
}

void GameModeBattleRoyale::SendRoundOver() {
    if (!NetworkManager::IsConnectedAndReady()) {
        LogError(this, "SendRoundOver: not IsConnectedAndReady");
        return;
    }
    if (CurrentRoom() == nullptr) {
        LogError(this, "SendRoundOver: null room");
        return;
    }
    if (_runtime.state != State::Playing && _runtime.state != State::LocalPlayerRoundOver &&
        _runtime.state != State::RoundOverEliminated) {
        LogError(this, "SendRoundOver: invalid state: " + StateName(_runtime.state));
    }
    if (!_runtime.roundData) {
        LogError(this, "SendRoundOver: null roundData");
        return;
    }
    if (!_runtime.playerRoundOver) {
        return;
    }
    const int index = _runtime.roundData->index;
    if (_runtime.playerRoundOver->find(index) == _runtime.playerRoundOver->end()) {
        LogError(this, "SendRoundOver: null playerRoundOver");
        return;
    }
    if (_runtime.roundData->isLastRound) {
        Log(this, "SendRoundOver: isLastRound");
    }
    // Whoever is still in the player list and not reported out has qualified, AI cars included.
    // The list is read at this moment, so cars out in the same instant are left out if their
    // reports were handled before.
    std::vector<PlayerIdentifier> qualified;
    if (const GameKit::PlayerManager* players = playerManager()) {
        for (GameKit::PlayerController* car : players->players()) {
            const auto* network = dynamic_cast<const NetworkPlayerController*>(car);
            if (network == nullptr) {
                continue;
            }
            if (network->GetPlayer() == nullptr && !IsRoomCar(*network)) {
                continue;  // the car of a player who left
            }
            const PlayerIdentifier identifier = Make(network->GetPlayer(), network);
            if (identifier.isValid() && !IsPlayerRoundOver(index, identifier)) {
                qualified.push_back(identifier);
            }
        }
    }
    // Marked before sending, as handling the own verdict can come back to CheckRoundOver, which
    // would otherwise judge the round again.
    _verdictRound = std::max(_verdictRound, index);
    RoundOverData verdict;
    verdict.index = index;
    verdict.isLastRound = _runtime.roundData->isLastRound;
    verdict.timestamp = ServerTimestamp();
    verdict.qualifiedPlayers = std::move(qualified);
    const Net::ByteSlice* slice = GameKit::Serialization::Serialize(verdict);
    if (slice == nullptr) {
        LogError(this, "SendRoundOver: Serialize failed");
        return;
    }
    Net::ReceivedEvent payload;
    payload.content = std::vector<std::uint8_t>(slice->bytes().begin(), slice->bytes().end());
    RaiseEvent(NetworkCodes::Event::RoundOver, std::move(payload));
}

// Takes the master's verdict: remembers who goes on, tells the listeners and settles this client's
// result. In the last round it stops after the listeners, and a client already eliminated keeps
// its state.
void GameModeBattleRoyale::ReceiveRoundOver(std::int32_t sender, Net::ReceivedEvent& event) {
    const std::optional<RoundOverData> verdict =
        ReadFromMaster<RoundOverData>("ReceiveRoundOver", sender, event);
    if (!verdict) {
        return;
    }
    // All clients note the judged round, not just the sender, so one that becomes master later
    // does not judge it again.
    _verdictRound = std::max(_verdictRound, verdict->index);
    // Only humans are kept: the list becomes _roundActors of the next round, where AI cars are
    // spawned anew. It is stored before the listeners run and before the early returns.
    std::vector<std::int32_t> qualifiedActors;
    if (verdict->qualifiedPlayers) {
        for (const PlayerIdentifier& id : *verdict->qualifiedPlayers) {
            if (id.actorNumber) {
                qualifiedActors.push_back(*id.actorNumber);
            }
        }
    }
    _lastQualifiedActors = qualifiedActors;
    const Engine::Ref<GameModeBattleRoyale> self(this);
    onRoundOver.Invoke(*verdict);
    if (!self) {
        return;
    }
    // Each client places itself in the last round; the verdict only names its winner.
    if (verdict->isLastRound) {
        return;
    }
    const Net::RoomPlayer* local = LocalPlayer();
    if (local == nullptr) {
        LogError(this, "ReceiveRoundOver: null LocalPlayer");
    } else if (!verdict->qualifiedPlayers || verdict->qualifiedPlayers->empty()) {
        LogError(this, "ReceiveRoundOver: empty qualifiedPlayers");
    }
    bool qualified = false;
    if (local != nullptr && verdict->qualifiedPlayers) {
        const std::int32_t actor = local->actorNumber();
        // An AI car's empty actor number equals no player's, so a matching view id cannot qualify
        // the local human.
        qualified =
            std::any_of(verdict->qualifiedPlayers->begin(), verdict->qualifiedPlayers->end(),
                        [actor](const PlayerIdentifier& id) { return id.actorNumber == actor; });
    }
    switch (_runtime.state) {
        case State::RoundOverEliminated:
            if (qualified) {
                Log(this, "ReceiveRoundOver: isLocalPlayerQualified, state: RoundOverEliminated");
            }
            return;
        case State::RoundOverQualified:
        case State::MatchOver:
            LogError(this, "ReceiveRoundOver: invalid state: " + StateName(_runtime.state));
            return;
        default:
            break;
    }
    if (!RoundOverData::IsNewRound(_runtime.roundOverData, *verdict)) {
        Log(this, "ReceiveRoundOver: not IsNewRound");
    }
    // Stored before the change of state, because entering a result reads it for the ranking and
    // the winner.
    _runtime.roundOverData = *verdict;
    ChangeState(qualified ? State::RoundOverQualified : State::RoundOverEliminated);
}

bool GameModeBattleRoyale::InRoundPlay(std::string_view caller) const {
    if (_runtime.state == State::Playing || _runtime.state == State::LocalPlayerRoundOver) {
        return true;
    }
    LogError(this, std::string(caller) + ": invalid state: " + StateName(_runtime.state));
    return false;
}

// Builds the result a client gives itself without waiting for the master. It has no timestamp and
// no list of the qualified. Without round data it passes for round 1 and the last, so that nothing
// follows it.
GameModeBattleRoyale::RoundOverData GameModeBattleRoyale::OwnRoundOver(
    std::string_view caller) const {
    RoundOverData verdict;
    if (_runtime.roundData) {
        verdict.index = _runtime.roundData->index;
        verdict.isLastRound = _runtime.roundData->isLastRound;
    } else {
        LogError(this, std::string(caller) + ": null roundData");
        verdict.index = 1;
        verdict.isLastRound = true;
    }
    return verdict;
}

void GameModeBattleRoyale::EnterRoundOver(State state, const RoundOverData& verdict) {
    // Data before state, since ResultEntry reads the verdict as soon as the state is entered.
    _runtime.roundOverData = verdict;
    ChangeState(state);
}

void GameModeBattleRoyale::SetRoundOverEliminated() {
    if (!InRoundPlay("SetRoundOverEliminated")) {
        return;
    }
    const RoundOverData verdict = OwnRoundOver("SetRoundOverEliminated");
    if (_runtime.roundData && verdict.isLastRound) {
        Log(this, "SetRoundOverEliminated: isLastRound");
    }
    EnterRoundOver(State::RoundOverEliminated, verdict);
}

void GameModeBattleRoyale::SetMatchOver() {
    if (!InRoundPlay("SetMatchOver") && _runtime.state == State::MatchOver) {
        return;
    }
    RoundOverData verdict = OwnRoundOver("SetMatchOver");
    if (_runtime.roundData) {
        if (verdict.isLastRound) {
            const GameKit::PlayerManager* players = playerManager();
            const int alive = players != nullptr ? players->numPlayersAlive() : 0;
            const NetworkPlayerController* local = NetworkPlayerController::localPlayer();
            // A first ranking from the cars still alive here: a dead local car with two others
            // alive gets 2, the third place, and a sole survivor gets 0. Offline this one stands.
            verdict.lastRoundLocalPlayerRanking =
                local != nullptr && !local->isDead() && alive < 2 ? 0 : alive;
            std::uint8_t cars = 0;
            const Net::RoomPlayer* player = LocalPlayer();
            // Online the reports replace it. The count of living cars depends on which reports
            // have already arrived here, while the timestamps rank the cars the same for everyone
            // who has the same reports.
            if (!NetworkManager::OfflineMode() && player != nullptr && _runtime.playerRoundOver &&
                RoomProperty(NetworkCodes::Property::StartRoundNumPlayers, cars)) {
                verdict.lastRoundLocalPlayerRanking =
                    LastRoundRank((*_runtime.playerRoundOver)[verdict.index],
                                  PlayerIdentifier(player->actorNumber(), 0), cars);
            }
        }
    }
    EnterRoundOver(State::MatchOver, verdict);
}

// Qualifying counts as winning the round. At the end of the match only rank 0 wins, and a result
// without a ranking is logged and counts as lost.
bool GameModeBattleRoyale::IsWinner() const {
    switch (_runtime.state) {
        case State::RoundOverEliminated:
            return false;
        case State::RoundOverQualified:
            return true;
        case State::MatchOver:
            if (!_runtime.roundOverData) {
                LogError(this, "IsWinner: null roundOverData");
                return false;
            }
            if (!_runtime.roundOverData->isLastRound) {
                Log(this, "IsWinner: not isLastRound");
            }
            if (!_runtime.roundOverData->lastRoundLocalPlayerRanking) {
                LogError(this, "IsWinner: null lastRoundLocalPlayerRanking");
                return false;
            }
            return *_runtime.roundOverData->lastRoundLocalPlayerRanking == 0;
        default:
            Log(this, "IsWinner: fallback, state: " + StateName(_runtime.state));
            return false;
    }
}

// Entry code shared by elimination, qualification and the end of the match. It brings the loaded
// and started flags and the game itself up to date first, because a result can arrive before this
// client reached Playing, and then announces the win, completes the level and hands in the score.
void GameModeBattleRoyale::ResultEntry() {
    const Engine::Ref<GameModeBattleRoyale> self(this);
    GameKit::GameplayManager* manager = gameManager();
    if (manager != nullptr) {
        manager->SetLoaded();
        manager->SetStarted();
    }
    GameKit::LoadingScreen::Hide();
    GameFramework::Game* game = GameFramework::Game::Instance();
    if (game != nullptr && game->IsCover()) {
        game->GameStart();
    }
    if (IsWinner()) {
        if (NetworkPlayerController* local = NetworkPlayerController::localPlayer()) {
            local->InvokeOnWin();
        }
    }
    onPreLevelCompleted.Invoke();
    // The listeners just called may have destroyed the mode, and the score below is read from its
    // data.
    if (!self) {
        return;
    }
    if (manager != nullptr) {
        manager->SetLevelCompleted();
    }
    // Rounds before the last carry no ranking: a qualification or an elimination there counts
    // as rank 3.
    const bool ranked =
        _runtime.roundOverData && _runtime.roundOverData->lastRoundLocalPlayerRanking;
    const int rank = ranked ? *_runtime.roundOverData->lastRoundLocalPlayerRanking : 3;
    // Points exist for ranks 0 to 3: rank 7 earns those of rank 3. The score manager still gets
    // the unclamped rank.
    const int points = GameScoreManager::PointsForRank(std::clamp(rank, 0, 3));
    if (GameScoreManager* scores = GameScoreManager::Instance()) {
        scores->OnLevelCompleted(rank, points);
    }
    // Fetched again, because the calls in between may have replaced or removed the game object.
    game = GameFramework::Game::Instance();
    if (game != nullptr && game->IsGamePlay()) {
        game->LevelCompleted(true);
    }
}

// Leaves a result, on the player's request or when the master's delay has run out. Without a next
// round it reboots. Otherwise the loading screen comes up, and the state changes only when the
// LoadRound event is handled.
void GameModeBattleRoyale::OnClickContinue() {
    const bool advance = _runtime.ShouldAdvanceToNextRound();
    if (GameKit::GameplayManager* manager = gameManager()) {
        manager->InvokeLevelCompletedClickContinue(!advance);
    }
    if (!advance) {
        NetworkManager::Reboot();
        return;
    }
    ShowLoadingScreenThenCall([self = Engine::Ref(this)] {
        GameModeBattleRoyale* mode = self.get();
        // Asked when the loading screen is up, not when the button was pressed, since the master
        // may have changed meanwhile. Clients that are not the master just wait for its event.
        if (mode != nullptr && IsMasterClient()) {
            mode->SendLoadRound();
        }
    });
}

void GameModeBattleRoyale::OnLoadScene() {
    OnClickContinue();
}

// ---- loading a round's scene

void GameModeBattleRoyale::LoadLevel(const std::string& sceneName, bool force) {
    if (_runtime.loadSceneAsyncOperation && !_runtime.loadSceneAsyncOperation->isDone()) {
        LogWarning(this, "LoadLevel: loadSceneAsyncOperation not done");
    }
    CancelLoad();
    _runtime.isLoadLevelDone = false;
    Engine::SceneManager& scenes = world().scenes();
    // No load means no scene event, so FinishLoad is called by hand and looks up the grid of the
    // scene in place.
    if (!force && scenes.activeScene().name() == sceneName) {
        _runtime.loadSceneName = sceneName;
        _runtime.hexGrid = {};
        FinishLoad();
        return;
    }
    std::shared_ptr<Engine::AsyncSceneLoad> load;
    // The name comes from the round's description and may not be in this build; an unknown one is
    // caught here and treated like a load that would not start.
    if (scenes.BuildIndexOf(sceneName) >= 0) {
        load = scenes.LoadSceneAsync(sceneName);
    }
    if (!load) {
        LogError(this, "LoadLevel: LoadSceneAsync failed");
        CancelLoad();
        _runtime.isLoadLevelDone = false;
        return;
    }
    _runtime.loadSceneName = sceneName;
    _runtime.loadSceneAsyncOperation = std::move(load);
    // Network messages are held back until FinishLoad or CancelLoad, so that none is handled while
    // the scenes are being exchanged.
    PauseNetwork();
    // The old scene's grid must not pass for the new arena; without a grid isLevelReady stays
    // false.
    _runtime.hexGrid = {};
}

void GameModeBattleRoyale::CancelLoad() {
    if (const auto& load = _runtime.loadSceneAsyncOperation; load && !load->isDone()) {
        load->Cancel();
    }
    // With the name empty, OnSceneLoaded ignores a scene event that still arrives for the
    // cancelled load.
    _runtime.loadSceneName.clear();
    _runtime.loadSceneAsyncOperation.reset();
    ResumeNetwork();
}

void GameModeBattleRoyale::OnSceneLoaded(Engine::Scene scene) {
    // Scenes loaded for other reasons do not count, nor does this one after FinishLoad has run for
    // it and cleared the name.
    if (_runtime.loadSceneName.empty() || scene.name() != _runtime.loadSceneName) {
        return;
    }
    FinishLoad();
}

void GameModeBattleRoyale::FinishLoad() {
    // Clearing the name and the operation first lets either path, event or polling, finish the
    // load just once.
    _runtime.loadSceneName.clear();
    _runtime.loadSceneAsyncOperation.reset();
    _runtime.isLoadLevelDone = true;
    ResumeNetwork();
    // Looked up only now, because the grid belongs to the scene that has just finished loading.
    _runtime.hexGrid = Engine::Ref(world().FindObjectOfType<GameKit::HexGrid>());
}

void GameModeBattleRoyale::PauseNetwork() {
    if (Net::Client* client = Client()) {
        _runtime.loadingLevelAndPausedNetwork = true;
        client->SetDispatchPaused(true);
    }
}

void GameModeBattleRoyale::ResumeNetwork() {
    // Undoes only a pause made by PauseNetwork, so CancelLoad can call it freely without ending a
    // pause set elsewhere.
    if (!_runtime.loadingLevelAndPausedNetwork) {
        return;
    }
    _runtime.loadingLevelAndPausedNetwork = false;
    if (Net::Client* client = Client()) {
        client->SetDispatchPaused(false);
    }
}

void GameModeBattleRoyale::ShowLoadingScreenThenCall(std::function<void()> call) {
    const NetworkManager* network = networkManager();
    const bool online = network != nullptr && world().scenes().activeScene().buildIndex() ==
                                                  network->onlineSceneBuildIndex();
    // With a black screen already up, or in the online scene, the call runs before this returns.
    // Otherwise it runs after the screenshot screen has appeared, so callers must not count on
    // either order.
    if (GameKit::LoadingScreen::state() == GameKit::LoadingScreen::State::Black || online) {
        GameKit::LoadingScreen::ShowBlack();
        call();
        return;
    }
    StartRoutine(C_ShowLoadingScreenThenCall(std::move(call)));
}

// The call is taken by value, so that the routine owns it while it is suspended, long after the
// caller has returned.
Engine::Routine GameModeBattleRoyale::C_ShowLoadingScreenThenCall(std::function<void()> call) {
    Engine::Routine show = GameKit::LoadingScreen::C_ShowScreenshot();
    co_await std::move(show);
    call();
}
