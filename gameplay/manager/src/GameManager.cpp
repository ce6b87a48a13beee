/*
 * Carries the chosen game mode from a reboot to the state machine by way of the room. A reboot
 * stores its context; matchmaking and room creation turn that context, or a configured default,
 * into an index written under one property key; joining a room reads the index back and switches
 * the machine, and leaving switches it to -1. OnSingletonAwake installs the hooks and
 * OnSingletonDestroy takes them off. The hooks that need the manager capture an Engine::Ref, so a
 * late call finds null instead of a dangling pointer.
 */
#include "gameplay/manager/GameManager.h"

#include <cstdint>
#include <string>

#include "core/Logger.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "modes/GameMode.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"

using GameKit::NetworkManager;
using GameKit::Logger::LogError;
using GameKit::Logger::LogWarning;

namespace {

// Built on first use and shared by the code that writes the mode property and the code that reads
// it, so both sides name the same key.
const Net::PropertyKey& GameModeKey() {
    static const Net::PropertyKey key(GameKit::NetworkCodes::Property::GameMode);
    return key;
}

}  // namespace

void GameManager::SetGameModeStateMachine(GameKit::GameModeStateMachine* machine) {
    _gameModeStateMachine = Engine::Ref(machine);
}

void GameManager::SetGameModeIdentifiers(
    const std::vector<GameKit::GameModeIdentifier*>& identifiers) {
    // A position in this list is the mode index that GetGameModeFromRebootContext returns and
    // SetGameMode hands to the machine, so the order has to match the machine's states. Clearing
    // first makes the positions start again at 0.
    _gameModeIdentifiers.clear();
    for (GameKit::GameModeIdentifier* identifier : identifiers) {
        _gameModeIdentifiers.emplace_back(identifier);
    }
}

GameKit::GameMode* GameManager::gameMode() const {
    const GameKit::GameModeStateMachine* machine = _gameModeStateMachine.get();
    return machine != nullptr ? machine->currentState() : nullptr;
}

void GameManager::OnSingletonAwake() {
    NetworkGameplayManager::OnSingletonAwake();
    _initialSceneBuildIndex = world().scenes().activeScene().buildIndex();
    // Kept for the flows that hook scene loads; nothing to do here.
    _sceneToken = world().scenes().sceneLoaded.Add([](Engine::Scene) {});
    // The override is a single static slot, not an event: a later assignment by another manager
    // replaces this one.
    GameFramework::Game::overrideLoadScene = [self = Engine::Ref(this)] {
        if (GameManager* manager = self.get()) {
            manager->OnLoadScene();
        }
    };
    _overrideLoadSceneSet = true;
    const Engine::Ref<GameManager> self(this);
    _rebootToken =
        NetworkManager::onReboot.Add([self](const NetworkManager::RebootContext& context) {
            if (GameManager* manager = self.get()) {
                // Kept beyond this handler because the join and create callbacks of the reconnect
                // read it later, through RoomGameModeIndex.
                manager->_rebootContext = context;
                manager->_isRebooting = true;
            }
        });
    _rebootEndToken = NetworkManager::onRebootOnlineEnd.Add(
        [self](PlayMode mode, const NetworkManager::RebootContext&, bool success) {
            GameManager* manager = self.get();
            // An offline or failed reboot has no room to share, so it ends here without an error.
            if (manager == nullptr || mode == PlayMode::Offline || !success) {
                return;
            }
            const Net::Client* client = GameKit::NetworkClient::Current();
            const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
            if (!NetworkManager::IsConnectedAndReady()) {
                LogError(manager, "OnRebootOnlineEnd: not IsConnectedAndReady");
            } else if (room == nullptr) {
                LogError(manager, "OnRebootOnlineEnd: null CurrentRoom");
            } else if (mode == PlayMode::OnlineCreatePrivate) {
                // Only a private room that was just created is shared; the other online modes pass
                // the checks above and do nothing more.
                manager->ShareDynamicLink(command_join, room->name());
            }
        });
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->onRebootGetLoadingScreenCommand = [self](PlayMode mode) {
            const GameManager* manager = self.get();
            return manager != nullptr ? manager->OnRebootGetLoadingScreenCommand(mode)
                                      : std::optional(LoadingScreenCommand::ShowScreenshot);
        };
    }
    if (GameKit::GameModeStateMachine* machine = _gameModeStateMachine.get()) {
        // std::any does not convert on the way out: the receiver has to cast to exactly
        // Engine::Ref<GameManager>, not to a raw pointer.
        machine->Init(std::any(Engine::Ref<GameManager>(this)));
    }
    _links.Subscribe();
}

void GameManager::OnSingletonDestroy() {
    _links.Unsubscribe();
    world().scenes().sceneLoaded.Remove(_sceneToken);
    if (_overrideLoadSceneSet) {
        GameFramework::Game::overrideLoadScene = nullptr;
        _overrideLoadSceneSet = false;
    }
    NetworkManager::onReboot.Remove(_rebootToken);
    NetworkManager::onRebootOnlineEnd.Remove(_rebootEndToken);
    if (NetworkManager* network = NetworkManager::InstanceDoNotFind()) {
        network->onRebootGetLoadingScreenCommand = nullptr;
    }
    _sceneToken = _rebootToken = _rebootEndToken = 0;
    NetworkGameplayManager::OnSingletonDestroy();
}

void GameManager::OnLoaded() {
    NetworkGameplayManager::OnLoaded();
    DynamicLinkInitialize();
}

void GameManager::SetGameMode(int index) {
    if (GameKit::GameModeStateMachine* machine = _gameModeStateMachine.get()) {
        machine->ChangeState(index);
    }
    // Raised even when no machine is live, so a listener must be ready for gameMode() to return
    // null.
    onGameModeChange.Invoke();
}

std::optional<int> GameManager::GetGameModeFromRebootContext() const {
    const GameKit::GameModeIdentifier* wanted = nullptr;
    // std::any_cast matches the exact type, so a context holding a pointer to const fails this
    // cast and needs the second one. A context of another type, or a null pointer, leaves `wanted`
    // null and yields nullopt.
    if (const auto* identifier = std::any_cast<GameKit::GameModeIdentifier*>(&_rebootContext)) {
        wanted = *identifier;
    } else if (const auto* constant =
                   std::any_cast<const GameKit::GameModeIdentifier*>(&_rebootContext)) {
        wanted = *constant;
    }
    if (wanted == nullptr) {
        return std::nullopt;
    }
    // Compares by identity, not by content: a context pointing at the third identifier gives 2. A
    // duplicate gives its first position, and an entry whose object is gone cannot match because
    // `wanted` is not null here.
    for (std::size_t i = 0; i < _gameModeIdentifiers.size(); ++i) {
        if (_gameModeIdentifiers[i].get() == wanted) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::optional<GameManager::LoadingScreenCommand> GameManager::OnRebootGetLoadingScreenCommand(
    PlayMode mode) const {
    (void)mode;
    const NetworkManager* network = NetworkManager::InstanceDoNotFind();
    // The choice rests on the scene that is active now: in the online scene the screenshot is
    // restored, elsewhere, or without a network manager, it is shown.
    if (network != nullptr &&
        world().scenes().activeScene().buildIndex() == network->onlineSceneBuildIndex()) {
        return LoadingScreenCommand::RestoreScreenshot;
    }
    return LoadingScreenCommand::ShowScreenshot;
}

void GameManager::OnConnectOverride(Net::ConnectionSettings& settings) {
    NetworkGameplayManager::OnConnectOverride(settings);
    // Every client loads the rounds' scenes itself.
    if (Net::Client* client = GameKit::NetworkClient::Current()) {
        client->SetAutomaticSceneSync(false);
    }
}

int GameManager::RoomGameModeIndex() const {
    // The reboot context outranks the configured defaults: a context naming position 2 gives 2
    // even if _onlineGameModeIndex is 0. Joining and creating both ask here, so the two agree on
    // the mode.
    if (const std::optional<int> fromContext = GetGameModeFromRebootContext()) {
        return *fromContext;
    }
    return NetworkManager::OfflineMode() ? _offlineGameModeIndex : _onlineGameModeIndex;
}

void GameManager::OnJoinRandomRoomOverride(std::optional<Net::LobbyDescriptor>& lobby,
                                           Net::PropertyTable& expectedRoomProperties) {
    NetworkGameplayManager::OnJoinRandomRoomOverride(lobby, expectedRoomProperties);
    // Quick play finds only rooms of the mode it asked for.
    const int index = RoomGameModeIndex();
    // The property is one byte, and 256 would wrap to 0 and look for another mode. Out of range,
    // the search is simply not narrowed by mode.
    if (index >= 0 && index <= 255) {
        expectedRoomProperties.Set(GameModeKey(), static_cast<std::uint8_t>(index));
    }
}

void GameManager::OnCreateRoomOverride(Net::RoomCreationOptions& options,
                                       std::optional<Net::LobbyDescriptor>& lobby) {
    NetworkGameplayManager::OnCreateRoomOverride(options, lobby);
    const int index = RoomGameModeIndex();
    GameKit::GameModeStateMachine* machine = _gameModeStateMachine.get();
    GameKit::GameMode* mode = machine != nullptr ? machine->GetState(index) : nullptr;
    // An index above 255 would be cut to a byte and announce the wrong mode, so the options are
    // then left as the base call made them.
    if (mode == nullptr || index > 255) {
        LogError(this, "OnCreateRoomOverride: null gameMode");
        return;
    }
    // Assigns the whole list, so keys that the base call put there are replaced.
    options.lobbyPropertyKeys = {GameModeKey()};
    options.roomProperties.Set(GameModeKey(), static_cast<std::uint8_t>(index));
    // Called last, so the mode sees the finished options and can still change them.
    mode->OnCreateRoomOverride(options, lobby);
}

void GameManager::OnJoinedRoom() {
    NetworkGameplayManager::OnJoinedRoom();
    // From here on a dropped connection counts as a loss again in OnDisconnected.
    _isRebooting = false;
    const Net::Client* client = GameKit::NetworkClient::Current();
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    std::uint8_t index = 0;
    if (room == nullptr || !room->customProperties().TryGet(GameModeKey(), index)) {
        LogError(this, "OnJoinedRoom: null/invalid GameMode property");
        return;
    }
    // Uses the room's value and not the one this client asked for, so a joiner follows the room's
    // creator.
    SetGameMode(index);
}

void GameManager::OnLeftRoom() {
    NetworkGameplayManager::OnLeftRoom();
    // -1 is no position in the identifier list. onGameModeChange is raised for it like for any
    // other index.
    SetGameMode(-1);
}

// A connection lost under a running mode (the server gone, a timeout) would otherwise leave the
// mode waiting for a room that no longer exists: fall back offline, as a failed reboot does, so
// the loss is told. Leaving on purpose (a reboot, quitting) is no loss.
void GameManager::OnDisconnected(Net::DisconnectCause cause) {
    NetworkGameplayManager::OnDisconnected(cause);
    if (_isRebooting || cause == Net::DisconnectCause::None ||
        cause == Net::DisconnectCause::ClientDisconnect) {
        return;
    }
    LogWarning(this, "OnDisconnected: the connection was lost; rebooting offline");
    NetworkManager::Reboot();
}

void GameManager::OnLoadScene() {
    // Listeners of the continue click run before the reboot is asked for; the argument allows an
    // interstitial.
    InvokeLevelCompletedClickContinue(true);
    NetworkManager::Reboot();
}
