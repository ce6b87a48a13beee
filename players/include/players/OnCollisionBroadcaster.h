#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsListener.h"
#include "physics/Rigidbody.h"

namespace GameKit {

// On a collider of a car: passes the starts of its collisions with objects on the chosen layers
// to listeners that are not on the collider's own object (the motor).
class OnCollisionBroadcaster : public Engine::Component, public Engine::PhysicsListener {
public:
    Engine::Event<OnCollisionBroadcaster&, const Engine::Collision&> onCollisionEnter;

    std::uint32_t layerMask() const { return _layerMask; }
    void SetLayerMask(std::uint32_t mask) { _layerMask = mask; }
    Engine::Collider* thisCollider() const { return _collider.get(); }
    Engine::Rigidbody* thisRigidbody() const { return _rigidbody.get(); }

    void OnCreate() override;
    void OnCollisionEnter(const Engine::Collision& collision) override;

private:
    std::uint32_t _layerMask = Engine::PhysicsLayers::kAll;
    Engine::Ref<Engine::Collider> _collider;
    Engine::Ref<Engine::Rigidbody> _rigidbody;
};

}  // namespace GameKit
