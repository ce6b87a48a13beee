#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "presentation/activation/Activator.h"

namespace GameFramework {
class Game;
}

namespace GameFramework::SimpleGame {

// Follows the game's state with its activator: the first state when created, then the selected
// index on every state change. Without a game the index is 0.
class GameStateActivatorBase : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

    // The index for the current game.
    int CurrentIndex() const;

protected:
    virtual int IndexFor(const GameFramework::Game& game) const = 0;

private:
    void OnGameStateChange();

    Engine::ScopedConnection<> stateChange_;
};

// Cover 0, play 1, game over 2, level completed 3.
class ActivatorController_GameState : public GameStateActivatorBase {
protected:
    int IndexFor(const GameFramework::Game& game) const override;
};

// 1 while a game is played (started, neither over nor completed), else 0.
class ActivatorController_GamePlay : public GameStateActivatorBase {
protected:
    int IndexFor(const GameFramework::Game& game) const override;
};

// 1 once the level is completed with success, else 0.
class ActivatorController_LevelCompletedSuccess : public GameStateActivatorBase {
protected:
    int IndexFor(const GameFramework::Game& game) const override;
};

// Index 0 while levels are in use, 1 otherwise, set whenever the level manager announces it.
class LevelingActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::ScopedConnection<> useLevelingChange_;
};

}  // namespace GameFramework::SimpleGame
