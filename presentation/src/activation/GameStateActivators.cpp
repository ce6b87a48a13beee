/*
 * Maps the state of the game to an activator's index. The base class sets a first state on
 * creation and then recomputes the index on every state event, while subclasses supply only the
 * mapping in IndexFor. LevelingActivator works alone and reacts to the leveling switch instead.
 */
#include "presentation/activation/GameStateActivators.h"

#include "framework/Game.h"
#include "progression/LevelManager.h"

namespace GameFramework::SimpleGame {

void GameStateActivatorBase::OnCreate() {
    stateChange_ = Engine::ScopedConnection<>(GameFramework::Game::onGameStateChange,
                                              [this] { OnGameStateChange(); });
    if (UniActivation::Activator* target = activator.get()) {
        // Sets the starting index as a first state; later events use SetSelectedIndex, which
        // ignores an unchanged index.
        target->SetFirstActiveState(CurrentIndex());
    }
}

void GameStateActivatorBase::OnDestroyed() {
    stateChange_.Disconnect();
}

int GameStateActivatorBase::CurrentIndex() const {
    const GameFramework::Game* game = GameFramework::Game::Instance();
    // Without a game the index is 0, which is also what the mappings here give when none of their
    // conditions hold.
    return game != nullptr ? IndexFor(*game) : 0;
}

void GameStateActivatorBase::OnGameStateChange() {
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(CurrentIndex());
    }
}

int ActivatorController_GameState::IndexFor(const GameFramework::Game& game) const {
    // The order decides when several conditions hold: a game both completed and over gives 3, not
    // 2.
    if (game.IsLevelCompleted()) {
        return 3;
    }
    if (game.IsGameOver()) {
        return 2;
    }
    return game.IsGameStarted() ? 1 : 0;
}

int ActivatorController_GamePlay::IndexFor(const GameFramework::Game& game) const {
    return game.IsGamePlay() ? 1 : 0;
}

int ActivatorController_LevelCompletedSuccess::IndexFor(const GameFramework::Game& game) const {
    return game.IsLevelCompleted() && game.IsLevelSuccess() ? 1 : 0;
}

void LevelingActivator::OnCreate() {
    useLevelingChange_ = Engine::ScopedConnection<>(LevelManager::onUseLevelingChange, [this] {
        if (UniActivation::Activator* target = activator.get()) {
            // Leveling in use selects group 0, otherwise group 1. Until the first event the
            // activator keeps its own index.
            target->SetSelectedIndex(LevelManager::UseLeveling() ? 0 : 1);
        }
    });
}

void LevelingActivator::OnDestroyed() {
    useLevelingChange_.Disconnect();
}

}  // namespace GameFramework::SimpleGame
