/*
 * Shows or hides one object according to the state of the running round. While enabled, the
 * component listens for the game starting and for the level being completed, and each event leads
 * to Refresh, which works out visibility afresh from the game manager and its mode.
 */
#include "modes/ui/ActivateGameModeRound.h"

#include "gameplay/GameplayManager.h"
#include "gameplay/manager/GameManager.h"
#include "modes/GameModeBattleRoyale.h"

namespace GameKit {

void ActivateGameModeRound::OnEnable() {
    if (!_subscribed) {
        _subscribed = true;
        const Engine::Ref<ActivateGameModeRound> self(this);
        const auto refresh = [self] {
            if (ActivateGameModeRound* me = self.get()) {
                me->Refresh();
            }
        };
        _startedToken = GameplayManager::onStarted.Add(refresh);
        _completedToken = GameplayManager::onLevelCompleted.Add(refresh);
    }
    // Runs on each enable, because events raised while the component was disabled were not
    // received.
    Refresh();
}

void ActivateGameModeRound::OnDisable() {
    if (_subscribed) {
        _subscribed = false;
        GameplayManager::onStarted.Remove(_startedToken);
        GameplayManager::onLevelCompleted.Remove(_completedToken);
    }
}

void ActivateGameModeRound::Refresh() {
    Engine::SceneObject* root = _root.get();
    if (root == nullptr) {
        return;
    }
    bool visible = false;
    const auto* manager = dynamic_cast<const GameManager*>(GameplayManager::InstanceDoNotFind());
    if (manager != nullptr && manager->isStarted() && !manager->isLevelCompleted()) {
        if (const auto* mode = dynamic_cast<const GameModeBattleRoyale*>(manager->gameMode())) {
            // Without a value it is unknown which round runs, so the object stays hidden, even for
            // Mode::All.
            if (const std::optional<bool> last = mode->isLastRound()) {
                visible = _mode == Mode::All || (_mode == Mode::NotLastRound && !*last) ||
                          (_mode == Mode::LastRound && *last);
            }
        }
    }
    root->SetActive(visible);
}

}  // namespace GameKit
