#pragma once

#include <any>
#include <cstdint>

#include "core/State.h"
#include "engine/Object.h"

namespace GameKit {
class PlayerBrainAIStateMachine;
class PlayerController;
class PlayerMotor;
class VehicleSensor;
}  // namespace GameKit

// The AI's one state: full throttle, look ahead, steer towards the freer side when something is
// near, and jump when a jumpable obstacle (an open hole) is right in front.
class PlayerStateSurvival : public GameKit::State {
public:
    // Below this share of the ray length the obstacle is jumped, not steered around.
    static constexpr float kJumpDistance01 = 0.05f;
    // At or below this share the car steers.
    static constexpr float kSteerDistance01 = 0.75f;

    // Scene data.
    void SetVehicleSensor(GameKit::VehicleSensor* sensor);
    GameKit::VehicleSensor* vehicleSensor() const;
    void SetCloseAngle(float degrees) { _closeAngle = degrees; }
    void SetFarAngle(float degrees) { _farAngle = degrees; }
    void SetDelayBetweenJumps(float seconds) { _delayBetweenJumps = seconds; }
    void SetJumpLayerMask(std::uint32_t mask) { _jumpLayerMask = mask; }
    float closeAngle() const { return _closeAngle; }
    float farAngle() const { return _farAngle; }
    float delayBetweenJumps() const { return _delayBetweenJumps; }
    std::uint32_t jumpLayerMask() const { return _jumpLayerMask; }

    // The steering decided in the previous frame: -1, 0 or +1.
    int turn() const { return _turn; }
    GameKit::PlayerBrainAIStateMachine* brain() const;
    GameKit::PlayerController* playerController() const;
    GameKit::PlayerMotor* motor() const;

    void Init(Engine::Component& stateMachine, const std::any& context) override;
    void OnStateEnter() override;
    void OnStateExit() override;
    void OnStateUpdate() override;
    bool CanJump() const;

private:
    Engine::Ref<GameKit::VehicleSensor> _vehicleSensor;
    float _closeAngle = 70.f;
    float _farAngle = 20.f;
    float _delayBetweenJumps = 0.f;
    std::uint32_t _jumpLayerMask = 0;
    Engine::Ref<GameKit::PlayerBrainAIStateMachine> _brain;
    Engine::Ref<GameKit::PlayerController> _playerController;
    Engine::Ref<GameKit::PlayerMotor> _motor;
    std::int32_t _turn = 0;
};
