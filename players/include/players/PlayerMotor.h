#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {
class Rigidbody;
class Transform;
}  // namespace Engine

namespace GameKit {

class PlayerController;
class PlayerDescriptor;

// Turns a car's actions into movement. The controller initialises it once the car starts and
// drives it each physics step and frame.
class PlayerMotor : public Engine::Component {
public:
    // Raised on every jump.
    Engine::Event<> onJump;

    // Game time of the last jump; none since the motor was last disabled.
    virtual std::optional<float> lastJumpTime() const { return _lastJumpTime; }
    virtual Engine::Vector3 localVelocity() const { return {}; }
    virtual std::optional<bool> isOnGround() const { return std::nullopt; }

    void OnDisable() override;

    virtual void Initialize(PlayerController& controller);
    // The car's model was replaced.
    virtual void OnModelChange() {}
    virtual void DoFixedUpdate(float deltaTime) { (void)deltaTime; }
    virtual void DoUpdate(float deltaTime) { (void)deltaTime; }
    virtual void DoLateUpdate(float deltaTime) { (void)deltaTime; }
    // Places the car at rest at `position`, heading `yaw` degrees.
    virtual void Teleport(const Engine::Vector3& position, float yaw) {
        (void)position;
        (void)yaw;
    }

    // The controller's authority; false before initialisation.
    bool hasAuthority() const;
    void InvokeOnJump();

    // Scene data.
    void SetDescriptor(PlayerDescriptor* descriptor);
    PlayerDescriptor* descriptor() const;
    PlayerController* controller() const;

protected:
    Engine::Transform* _transformRoot() const;
    Engine::Transform* _modelRoot() const;
    Engine::Rigidbody* _rigidbody() const;

    Engine::Ref<PlayerDescriptor> _descriptor;
    Engine::Ref<PlayerController> _controller;
    std::optional<float> _lastJumpTime;
};

}  // namespace GameKit
