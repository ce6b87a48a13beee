/*
 * Holds an arcade car's drive requests, jump state and boost flag between calls, and advances them
 * in the per-frame and fixed-step updates. Tuning comes from a settings asset that other cars may
 * share, while the top speed and steering in use are fields of this motor and can be changed per
 * car. The inline read-outs return stored fields without computing anything, so they show the
 * values last written. Scene objects and the asset are held through Ref; the one thing owned by
 * unique pointer is the fallback settings object.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Routine.h"
#include "engine/Transform.h"
#include "engine/Vector.h"
#include "players/PlayerMotor.h"

namespace Engine {
struct Collision;
}

namespace GameKit {

class OnCollisionBroadcaster;
class PlayerMotorVehicleArcadeSettings;
class VehicleModelParts;

// The arcade car: a rigid body (a sphere) pushed along the heading, and a visible root that
// follows the body and carries the heading. Steering turns the root, a drift factor damps
// sliding, and a small state machine handles jumps: a short input buffer, one jump after
// driving off an edge, and one joker jump earned by touching ground from above while falling.
// Only the car's authority runs the physics; elsewhere the root just follows the body.
class PlayerMotorVehicleArcade : public PlayerMotor {
public:
    PlayerMotorVehicleArcade();
    // Defined in a source file because the unique pointer to the fallback settings needs the
    // complete settings type to delete it, and here that type is just declared.
    ~PlayerMotorVehicleArcade() override;

    enum class Type : std::int32_t { None = 0, TwoWheels = 1, FourWheels = 2 };
    enum class State : std::int32_t { OnGround = 0, Jumping = 1, Falling = 2 };

    // The jump input is kept this long.
    static constexpr float kJumpBuffer = 0.1f;

    // Scene data.
    void SetSettings(PlayerMotorVehicleArcadeSettings* settings);
    PlayerMotorVehicleArcadeSettings* settings() const;
    // Stores the value and nothing more; setup that has already run is not repeated.
    void SetType(Type type) { _type = type; }
    Type type() const { return _type; }

    void OnEnable() override;
    void OnDisable() override;

    void Initialize(PlayerController& controller) override;
    void OnModelChange() override;
    void DoFixedUpdate(float deltaTime) override;
    void DoUpdate(float deltaTime) override;
    void Teleport(const Engine::Vector3& position, float yaw) override;
    // Unlike Teleport, which takes just a yaw, this accepts a full rotation, so pitch and roll can
    // be passed too.
    void SetPosition(const Engine::Vector3& position, const Engine::Quaternion& rotation);

    void ControlAcceleration(float value);
    void ControlBrake(float value);
    void ControlTurning(float value);
    void ControlStrafing(float value);
    // Sets the flag without an end time and without touching _boostRoutine. Calls do not stack:
    // two starts are undone by one StopBoost.
    void StartBoost() { _isBoosting = true; }
    void StopBoost() { _isBoosting = false; }
    void OneShotBoost(float boostLength);

    // Always holds a value here, false for both Jumping and Falling. It reads the state machine,
    // whereas onGround() reads a separate flag, so the two are not interchangeable.
    std::optional<bool> isOnGround() const override { return _state == State::OnGround; }
    Engine::Vector3 localVelocity() const override { return _localVelocity; }
    Engine::Vector3 VehicleVelocity() const;
    // The result is squared, so compare it with squared limits: a speed of 12 gives 144, below the
    // default maxSpeedToStartReverse of 150, while 13 gives 169, above it.
    float VehicleVelocitySqrMagnitude() const;

    // Read-outs of the motor's state.
    State state() const { return _state; }
    // A const query: asking does not use up the joker or alter the stored jump times.
    bool _canJump() const;
    float maxSpeed() const { return _maxSpeed; }
    float steering() const { return _steering; }
    // Changes this car's copy, not the shared asset or _defaultMaxSpeed, so other cars keep their
    // speed. The value is not range-checked.
    void SetMaxSpeed(float value) { _maxSpeed = value; }
    void SetSteering(float value) { _steering = value; }
    float speedTarget() const { return _speedTarget; }
    float strafeTarget() const { return _strafeTarget; }
    float rotateTarget() const { return _rotateTarget; }
    float tiltTarget() const { return _tiltTarget; }
    float bodyTilt() const { return _bodyTilt; }
    float currentSpeed() const { return _currentSpeed; }
    bool onGround() const { return _onGround; }
    bool nearGround() const { return _nearGround; }
    bool isBoosting() const { return _isBoosting; }
    bool jumpPendingContact() const { return _jumpPendingContact; }
    bool jumpJokerAllowed() const { return _jumpJokerAllowed; }
    bool jumpJoker() const { return _jumpJoker; }
    // Empty means no time is recorded, which keeps a genuine time of 0 distinct from none.
    std::optional<float> timeLostGround() const { return _timeLostGround; }
    std::optional<float> jumpActionStartTime() const { return _jumpActionStartTime; }
    float wheelRadius() const { return _wheelRadius; }
    float rayMaxDistance() const { return _rayMaxDistance; }
    float rigidbodyToColliderBottom() const { return _rigidbodyToColliderBottom; }
    Engine::Vector3 modelHeightOffGround() const { return _modelHeightOffGround; }
    VehicleModelParts* parts() const;
    const std::vector<Engine::Ref<Engine::Transform>>& wheels() const { return _wheels; }

private:
    // Returns a reference, so callers need no null test; the fallback is mutable so that this
    // const method can fill it in.
    const PlayerMotorVehicleArcadeSettings& Settings() const;
    void SetupBody();
    void Setup();
    void ChangeState(State newState);
    void Jump();
    void Accelerate(float deltaTime);
    void Strafe(float deltaTime);
    void SpinWheels(float deltaTime);
    void RootFollowsBody();
    void OnCollisionBroadcasterEnter(OnCollisionBroadcaster& broadcaster,
                                     const Engine::Collision& collision);
    void StopTimedBoost();
    Engine::Routine C_Boost(float boostLength);

    Type _type = Type::FourWheels;
    Engine::Ref<PlayerMotorVehicleArcadeSettings> _settings;
    // Stands in for a missing asset so that a broken template cannot crash.
    mutable std::unique_ptr<PlayerMotorVehicleArcadeSettings> _fallbackSettings;
    float _defaultMaxSpeed = 0.f;
    float _defaultSteering = 0.f;
    float _maxSpeed = 0.f;
    float _steering = 0.f;
    float _bodyTilt = 0.f;
    Engine::Ref<VehicleModelParts> _parts;
    Engine::Ref<Engine::Transform> _container;
    Engine::Ref<Engine::Transform> _vehicleModel;
    Engine::Ref<Engine::Transform> _vehicleBody;
    Engine::Ref<Engine::Transform> _wheelFrontLeftParent;
    Engine::Ref<Engine::Transform> _wheelFrontRightParent;
    std::vector<Engine::Ref<Engine::Transform>> _wheels;
    Engine::Vector3 _containerBase;
    Engine::Vector3 _modelHeightOffGround;
    float _wheelRadius = 0.f;
    float _rayMaxDistance = 0.f;
    float _rigidbodyToColliderBottom = 0.f;
    Engine::Ref<OnCollisionBroadcaster> _onCollisionBroadcaster;
    std::uint64_t _collisionToken = 0;
    float _rotateTarget = 0.f;
    bool _onGround = false;
    bool _nearGround = false;
    float _speed = 0.f;
    float _speedTarget = 0.f;
    float _currentSpeed = 0.f;
    float _strafeSpeed = 0.f;
    float _strafeTarget = 0.f;
    float _strafeTilt = 0.f;
    float _tiltTarget = 0.f;
    float _rotate = 0.f;
    bool _isBoosting = false;
    bool _jumpPendingContact = false;
    std::optional<float> _timeLostGround;
    bool _jumpJokerAllowed = false;
    bool _jumpJoker = false;
    std::optional<float> _jumpActionStartTime;
    // Starting as Falling makes isOnGround() report false until a state change says otherwise.
    State _state = State::Falling;
    Engine::Vector3 _localVelocity;
    Engine::RoutineHandle _boostRoutine;
};

}  // namespace GameKit
