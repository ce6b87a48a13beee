/*
 * Switches a list of scene objects on or off as the match changes state. It subscribes to the
 * manager's state event from the first frame on and again on each later enable, and drops the
 * subscription on disable.
 */
#include "gameplay/volteka/GameplayManagerStateActivator.h"

#include "gameplay/GameplayManager.h"

using State = GameplayManagerVolteka::State;

void GameplayManagerStateActivator::OnFirstFrame() {
    _started = true;
    Register();
}

void GameplayManagerStateActivator::OnEnable() {
    // An enable that comes before the first frame is skipped; OnFirstFrame registers then.
    if (_started) {
        Register();
    }
}

void GameplayManagerStateActivator::OnDisable() {
    Unregister();
}

void GameplayManagerStateActivator::Register() {
    if (_registered) {
        return;
    }
    // The cast gives null without a manager or with one of another kind. Nothing is marked as
    // registered then, so the next enable tries again.
    auto* manager = dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::Instance());
    if (manager == nullptr) {
        return;
    }
    _registered = true;
    _gameplayManager = Engine::Ref(manager);
    const Engine::Ref<GameplayManagerStateActivator> self(this);
    _token = manager->onStateChange.Add([self](State, State) {
        if (GameplayManagerStateActivator* activator = self.get()) {
            activator->Refresh();
        }
    });
    // The event reports changes only, so the current state has to be applied once by hand.
    Refresh();
}

void GameplayManagerStateActivator::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    if (GameplayManagerVolteka* manager = _gameplayManager.get()) {
        manager->onStateChange.Remove(_token);
    }
    _token = 0;
    _gameplayManager = {};
}

void GameplayManagerStateActivator::Refresh() {
    const GameplayManagerVolteka* manager = _gameplayManager.get();
    if (manager == nullptr) {
        return;
    }
    const bool active =
        manager->state() == _activeState && (!_isPracticing || manager->isStatePracticing());
    for (const auto& object : _gos) {
        if (Engine::SceneObject* go = object.get()) {
            go->SetActive(active);
        }
    }
}
