/*
 * Lets a state machine play for a controller, stepped by the brain's own updates. Each update
 * clears the controller's actions before the machine takes its step, so no input carries over from
 * the previous one.
 */
#include "players/PlayerBrainAI.h"

#include "core/Logger.h"
#include "players/PlayerController.h"

namespace GameKit {

PlayerController* PlayerBrainAIStateMachine::controller() const {
    return _controller.get();
}

void PlayerBrainAIStateMachine::SetController(PlayerController* controller) {
    _controller = controller;
}

void PlayerBrainAIStateMachine::DoUpdate(float deltaTime) {
    (void)deltaTime;
    // Stepping by hand is accepted only while the machine is disabled, which is why Initialize
    // turns it off.
    if (enabled()) {
        Logger::LogError(this, "Calling DoUpdate while enabled");
        return;
    }
    UpdateStep();
}

void PlayerBrainAI::Initialize(PlayerController& controller) {
    PlayerBrain::Initialize(controller);
    PlayerBrainAIStateMachine* machine = _stateMachine.get();
    if (machine == nullptr) {
        Logger::LogError(this, "Initialize: missing state machine");
        return;
    }
    machine->SetEnabled(false);
    // Set before the state change, so state 0 can already reach the controller on entry.
    machine->SetController(&controller);
    machine->ChangeState(0);
}

void PlayerBrainAI::DoUpdate(float deltaTime) {
    if (PlayerController* controller = _controller.get()) {
        controller->actions().Reset();
    }
    if (PlayerBrainAIStateMachine* machine = _stateMachine.get()) {
        machine->DoUpdate(deltaTime);
    }
}

}  // namespace GameKit
