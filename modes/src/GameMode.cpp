/*
 * Gives a game mode its managers and its event wiring. Init looks up the network, gameplay and
 * player managers and keeps references to them. Entering the state registers the mode with the
 * network client, scene loads, car deaths and cars joining or leaving, and passes those events to
 * handlers such as OnSceneLoaded. Exit and destruction both undo this through Unsubscribe, with
 * _entered keeping the two sides paired.
 */
#include "modes/GameMode.h"

#include "core/Logger.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "players/PlayerController.h"
#include "players/PlayerManager.h"

namespace GameKit {

using Logger::LogError;

// A missing manager is logged and leaves an empty reference, so the getters below can return null
// and their callers must test for it.
void GameMode::Init(Engine::Component& stateMachine, const std::any& context) {
    State::Init(stateMachine, context);
    NetworkManager* network = NetworkManager::Instance();
    _networkManager = Engine::Ref(network);
    if (network == nullptr) {
        LogError(this, "Init: null NetworkManager");
    } else if (!network->SingletonDontDestroyOnLoad()) {
        LogError(this, "Init: not NetworkManager.SingletonDontDestroyOnLoad");
    }
    GameplayManager* game = GameplayManager::Instance();
    _gameManager = Engine::Ref(game);
    if (game == nullptr) {
        LogError(this, "Init: null GameManager");
    } else if (!game->SingletonDontDestroyOnLoad()) {
        LogError(this, "Init: not GameManager.SingletonDontDestroyOnLoad");
    }
    PlayerManager* players = PlayerManager::Instance();
    _playerManager = Engine::Ref(players);
    if (players == nullptr) {
        LogError(this, "Init: null PlayerManager");
    } else if (!players->SingletonDontDestroyOnLoad()) {
        LogError(this, "Init: not PlayerManager.SingletonDontDestroyOnLoad");
    }
}

NetworkManager* GameMode::networkManager() const {
    return _networkManager.get();
}

GameplayManager* GameMode::gameManager() const {
    return _gameManager.get();
}

PlayerManager* GameMode::playerManager() const {
    return _playerManager.get();
}

void GameMode::OnStateEnter() {
    State::OnStateEnter();
    // A second entry without an exit would register the handlers twice and lose the first tokens.
    if (_entered) {
        return;
    }
    _entered = true;
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
    // The handlers hold a reference that empties when the mode is destroyed, not `this`, so a late
    // event is dropped.
    const Engine::Ref<GameMode> self(this);
    _sceneToken = world().scenes().sceneLoaded.Add([self](Engine::Scene scene) {
        if (GameMode* mode = self.get()) {
            mode->OnSceneLoaded(scene);
        }
    });
    _deadToken = PlayerController::onPlayerDead.Add([self](PlayerController& car) {
        if (GameMode* mode = self.get()) {
            mode->OnPlayerDead(car);
        }
    });
    if (PlayerManager* players = _playerManager.get()) {
        // Kept apart from _playerManager, so Unsubscribe returns the tokens to the manager that
        // issued them even if a later Init stores another.
        _subscribedPlayers = Engine::Ref(players);
        _addedToken = players->onPlayerAdded.Add([self](PlayerController& car) {
            if (GameMode* mode = self.get()) {
                mode->OnPlayerAdded(car);
            }
        });
        _removedToken = players->onPlayerRemoved.Add([self](PlayerController& car) {
            if (GameMode* mode = self.get()) {
                mode->OnPlayerRemoved(car);
            }
        });
    }
}

void GameMode::OnStateExit() {
    Unsubscribe();
    State::OnStateExit();
}

// Reached from both exit and destruction; clearing _entered makes the second call return at once.
void GameMode::Unsubscribe() {
    if (!_entered) {
        return;
    }
    _entered = false;
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
    world().scenes().sceneLoaded.Remove(_sceneToken);
    PlayerController::onPlayerDead.Remove(_deadToken);
    if (PlayerManager* players = _subscribedPlayers.get()) {
        players->onPlayerAdded.Remove(_addedToken);
        players->onPlayerRemoved.Remove(_removedToken);
    }
    _subscribedPlayers = {};
    _sceneToken = _deadToken = _addedToken = _removedToken = 0;
}

void GameMode::OnDestroyed() {
    Unsubscribe();
    State::OnDestroyed();
}

}  // namespace GameKit
