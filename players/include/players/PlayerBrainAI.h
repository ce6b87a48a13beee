#pragma once

#include "core/StateMachine.h"
#include "engine/Object.h"
#include "players/PlayerBrain.h"

namespace GameKit {

class PlayerController;

// The AI's state machine. The brain keeps its component disabled and steps it itself.
class PlayerBrainAIStateMachine : public StateMachine {
public:
    PlayerController* controller() const;
    void SetController(PlayerController* controller);

    // One update of the current state; refused while the component runs by itself.
    void DoUpdate(float deltaTime);

private:
    Engine::Ref<PlayerController> _controller;
};

// AI cars: a state machine whose one state (survival) decides the actions each frame.
class PlayerBrainAI : public PlayerBrain {
public:
    bool isAI() const override { return true; }

    // Scene data.
    void SetStateMachine(PlayerBrainAIStateMachine* machine) { _stateMachine = machine; }
    PlayerBrainAIStateMachine* stateMachine() const { return _stateMachine.get(); }

    void Initialize(PlayerController& controller) override;
    void DoUpdate(float deltaTime) override;

private:
    Engine::Ref<PlayerBrainAIStateMachine> _stateMachine;
};

}  // namespace GameKit
