#pragma once

#include <any>
#include <optional>

#include "core/State.h"
#include "core/StateMachine.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "net/Callbacks.h"
#include "net/Types.h"

namespace GameKit {

class GameplayManager;
class NetworkManager;
class PlayerController;
class PlayerManager;

// Names a game mode by reference: the game manager maps identifiers to mode indices.
class GameModeIdentifier : public Engine::Object {};

// A rule set that runs on the persistent managers while the player stays in one room across
// several scenes (rounds). Only the current mode of the game manager's machine is subscribed to
// anything: it hears the room's callbacks and events, the scene loads and the car registry while
// it is current, and nothing otherwise.
class GameMode : public State, public Net::InRoomCallbacks, public Net::EventCallback {
public:
    void Init(Engine::Component& stateMachine, const std::any& context) override;
    void OnStateEnter() override;
    void OnStateExit() override;
    void OnStateUpdate() override {}

    // Called by the game manager just before it creates a room, on the current mode only.
    virtual void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                                      std::optional<Net::LobbyDescriptor>& lobby) {
        (void)options;
        (void)lobby;
    }
    virtual void OnSceneLoaded(Engine::Scene scene) { (void)scene; }
    virtual void OnPlayerAdded(PlayerController& car) { (void)car; }
    virtual void OnPlayerRemoved(PlayerController& car) { (void)car; }
    virtual void OnPlayerDead(PlayerController& car) { (void)car; }
    void OnEvent(Net::ReceivedEvent& event) override { (void)event; }

    bool isEntered() const { return _entered; }
    NetworkManager* networkManager() const;
    GameplayManager* gameManager() const;
    PlayerManager* playerManager() const;

    void OnDestroyed() override;

private:
    void Unsubscribe();

    Engine::Ref<NetworkManager> _networkManager;
    Engine::Ref<GameplayManager> _gameManager;
    Engine::Ref<PlayerManager> _playerManager;

    bool _entered = false;
    // The registry subscribed to on entry, so that the exit removes from the same one.
    Engine::Ref<PlayerManager> _subscribedPlayers;
    Engine::Event<Engine::Scene>::Token _sceneToken = 0;
    Engine::Event<PlayerController&>::Token _deadToken = 0;
    Engine::Event<PlayerController&>::Token _addedToken = 0;
    Engine::Event<PlayerController&>::Token _removedToken = 0;
};

// The game manager's machine of game modes.
class GameModeStateMachine : public TypedStateMachine<GameMode> {};

}  // namespace GameKit
