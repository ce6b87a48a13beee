#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "physics/Collider.h"
#include "physics/PhysicsListener.h"
#include "physics/Rigidbody.h"

namespace GameKit {
class PlayerController;
}

class ContactExplosionManager;

// On a car's trigger volume: when the trigger starts touching another car's body, the client
// that simulates this car reports the bump to the room through the manager; every client then
// pushes both cars apart through Execute.
class ContactExplosion : public Engine::Component, public Engine::PhysicsListener {
public:
    static constexpr float kDefaultForce = 10.f;

    // Raised with both bodies after a bump was applied on this client.
    static inline Engine::Event<Engine::Rigidbody&, Engine::Rigidbody&> onContact;

    // Scene data. The controller and the body are found on the car when not set.
    GameKit::PlayerController* playerController() const;
    void SetPlayerController(GameKit::PlayerController* controller);
    // The car's physics body: its identity for the bumps. Found when asked, so it is known while
    // the trigger's object waits inactive (a car before its match) as well; a body that was set
    // and has gone reads as none.
    Engine::Rigidbody* attachedRigidbody() const;
    void SetRigidbody(Engine::Rigidbody* body);
    // Layers of the colliders that count as other cars; none by default.
    std::uint32_t layerMask() const { return _layerMask; }
    void SetLayerMask(std::uint32_t mask) { _layerMask = mask; }
    // The speed this car gets when bumped.
    float force() const { return _force; }
    void SetForce(float force) { _force = force; }

    // The manager this component registered with while enabled; null otherwise.
    ContactExplosionManager* manager() const;
    // Name of the car's root scene object.
    const std::string& rootName() const;
    // The controller exists and this client simulates the car.
    bool hasAuthority() const;

    // Pushes this car (A) and `other` (B) apart: yaw is the heading from A towards B in degrees.
    // Horizontal velocities are replaced by each car's own force; kinematic bodies keep theirs.
    void Execute(ContactExplosion& other, float yaw);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(Engine::Collider& other) override;

private:
    // The trigger's body, or the nearest one above it.
    Engine::Rigidbody* FindRigidbody() const;

    Engine::Ref<GameKit::PlayerController> _playerController;
    Engine::Ref<Engine::Rigidbody> _rigidbody;
    bool _rigidbodySet = false;
    std::uint32_t _layerMask = 0;
    float _force = kDefaultForce;
    Engine::Ref<ContactExplosionManager> _manager;
};
