/*
 * Base for motors: it holds the link to the controller, takes authority from it, reaches the
 * moving parts through the descriptor and records jumps. Initialize must run before authority can
 * be true.
 */
#include "players/PlayerMotor.h"

#include "engine/Time.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"

namespace GameKit {

void PlayerMotor::OnDisable() {
    // A jump made before disabling must not count after the motor is enabled again.
    _lastJumpTime.reset();
}

void PlayerMotor::Initialize(PlayerController& controller) {
    _controller = &controller;
}

bool PlayerMotor::hasAuthority() const {
    const PlayerController* controller = _controller.get();
    return controller != nullptr && controller->hasAuthority();
}

void PlayerMotor::InvokeOnJump() {
    // Stamped before the event, so handlers already see this jump's time.
    _lastJumpTime = Engine::Time::time();
    onJump.Invoke();
}

void PlayerMotor::SetDescriptor(PlayerDescriptor* descriptor) {
    _descriptor = descriptor;
}

PlayerDescriptor* PlayerMotor::descriptor() const {
    return _descriptor.get();
}

PlayerController* PlayerMotor::controller() const {
    return _controller.get();
}

Engine::Transform* PlayerMotor::_transformRoot() const {
    // Null without a descriptor, so callers must test the result.
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->transformRoot() : nullptr;
}

Engine::Transform* PlayerMotor::_modelRoot() const {
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->modelRoot() : nullptr;
}

Engine::Rigidbody* PlayerMotor::_rigidbody() const {
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->physicsRoot() : nullptr;
}

}  // namespace GameKit
