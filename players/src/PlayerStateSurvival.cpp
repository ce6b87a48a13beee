/*
 * Steers an AI player by its distance sensor: each update sets the vertical action to 1, then
 * jumps, turns or does neither depending on how near the obstacle ahead is. Init takes the
 * controller and motor from the brain's state machine, while the sensor comes separately through
 * SetVehicleSensor. Until both controller and sensor are there, updates write no actions.
 */
#include "players/PlayerStateSurvival.h"

#include "core/CollisionUtils.h"
#include "core/Logger.h"
#include "core/TimeUtils.h"
#include "engine/Mathf.h"
#include "players/PlayerBrainAI.h"
#include "players/PlayerController.h"
#include "players/PlayerMotor.h"
#include "players/VehicleSensor.h"

using GameKit::Logger::LogError;

void PlayerStateSurvival::SetVehicleSensor(GameKit::VehicleSensor* sensor) {
    _vehicleSensor = sensor;
}

GameKit::VehicleSensor* PlayerStateSurvival::vehicleSensor() const {
    return _vehicleSensor.get();
}

GameKit::PlayerBrainAIStateMachine* PlayerStateSurvival::brain() const {
    return _brain.get();
}

GameKit::PlayerController* PlayerStateSurvival::playerController() const {
    return _playerController.get();
}

GameKit::PlayerMotor* PlayerStateSurvival::motor() const {
    return _motor.get();
}

void PlayerStateSurvival::Init(Engine::Component& stateMachine, const std::any& context) {
    State::Init(stateMachine, context);
    auto* machine = dynamic_cast<GameKit::PlayerBrainAIStateMachine*>(&stateMachine);
    if (machine == nullptr) {
        _brain.Reset();
        LogError(this, "Init: not a PlayerBrainAIStateMachine");
        return;
    }
    _brain = machine;
    _playerController = machine->controller();
    if (GameKit::PlayerController* controller = _playerController.get()) {
        _motor = controller->motor();
    }
}

void PlayerStateSurvival::OnStateEnter() {
    State::OnStateEnter();
}

void PlayerStateSurvival::OnStateExit() {
    State::OnStateExit();
}

void PlayerStateSurvival::OnStateUpdate() {
    State::OnStateUpdate();
    GameKit::PlayerController* controller = _playerController.get();
    GameKit::VehicleSensor* sensor = _vehicleSensor.get();
    if (controller == nullptr || sensor == nullptr) {
        return;
    }
    GameKit::PlayerActions& actions = controller->actions();
    actions.vertical = 1.f;
    const GameKit::VehicleSensor::Result r = sensor->GetResult();
    // The nearer the obstacle ahead, the wider the side rays look.
    sensor->SetSideSensorAngle(Engine::Mathf::Lerp(_closeAngle, _farAngle, r.front.dist01));
    // This close there is no steering; the only answer is a jump, and only for layers in the mask.
    if (r.front.dist01 < kJumpDistance01) {
        if (GameKit::CollisionUtils::ContainsLayer(_jumpLayerMask, r.front.layer) && CanJump()) {
            actions.jump = true;
        }
    } else if (r.front.dist01 <= kSteerDistance01) {
        // Last frame's decision first: steering lags the decision by one frame.
        if (_turn != 0) {
            actions.horizontal = static_cast<float>(_turn);
        }
        // Turns towards the side with more room: right 0.8 against left 0.5 gives 1. A tie goes to
        // the right.
        _turn = r.right.dist01 >= r.left.dist01 ? 1 : -1;
    }
}

// A delay of zero or less turns the limit off, and without a motor there is no last jump to
// measure from, so both allow the jump.
bool PlayerStateSurvival::CanJump() const {
    if (_delayBetweenJumps <= 0.f) {
        return true;
    }
    const GameKit::PlayerMotor* motor = _motor.get();
    if (motor == nullptr) {
        return true;
    }
    return !GameKit::TimeUtils::IsElapsedTimeLess(motor->lastJumpTime(), _delayBetweenJumps);
}
