/*
 * Turns a trigger contact between two bodies into a bump. The copy with authority works out the
 * heading towards the other body and hands it to the manager, which calls Execute to throw both
 * apart. A contact is registered with the manager while enabled, so that it can be found again
 * from its rigidbody.
 */
#include "players/ContactExplosion.h"

#include <cmath>

#include "core/CollisionUtils.h"
#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/Vector.h"
#include "players/ContactExplosionManager.h"
#include "players/PlayerController.h"

namespace {

// Heading of the horizontal direction from `from` to `to`, turning from +z towards +x, in
// [0, 360) degrees.
float HeadingDegrees(const Engine::Vector3& from, const Engine::Vector3& to) {
    Engine::Vector3 d = to - from;
    d.y = 0.f;
    d = d.Normalized();
    // With x first and z second the angle is 0 towards +z and 90 towards +x. A body lying towards
    // -x gives -90, which becomes 270 below.
    float yaw = std::atan2(d.x, d.z) * Engine::Mathf::Rad2Deg;
    if (yaw < 0.f) {
        yaw += 360.f;
    }
    // A tiny negative angle rounds up to 360 itself.
    if (yaw >= 360.f) {
        yaw -= 360.f;
    }
    return yaw;
}

}  // namespace

GameKit::PlayerController* ContactExplosion::playerController() const {
    return _playerController.get();
}

void ContactExplosion::SetPlayerController(GameKit::PlayerController* controller) {
    _playerController = controller;
}

Engine::Rigidbody* ContactExplosion::attachedRigidbody() const {
    // A body that was set by hand and has since died gives null here; no substitute is searched
    // for.
    if (_rigidbodySet || _rigidbody) {
        return _rigidbody.get();
    }
    return FindRigidbody();
}

void ContactExplosion::SetRigidbody(Engine::Rigidbody* body) {
    _rigidbody = body;
    // Setting null lifts the mark, so the body is searched for again.
    _rigidbodySet = body != nullptr;
}

Engine::Rigidbody* ContactExplosion::FindRigidbody() const {
    // The body the collider itself reports wins; the parents are searched when there is no
    // collider or it has no body.
    const auto* trigger = sceneObject().GetComponent<Engine::Collider>();
    Engine::Rigidbody* body = trigger != nullptr ? trigger->attachedRigidbody() : nullptr;
    return body != nullptr ? body : sceneObject().GetComponentInParent<Engine::Rigidbody>(true);
}

ContactExplosionManager* ContactExplosion::manager() const {
    return _manager.get();
}

const std::string& ContactExplosion::rootName() const {
    return transform().root().sceneObject().name();
}

bool ContactExplosion::hasAuthority() const {
    const GameKit::PlayerController* controller = playerController();
    return controller != nullptr && controller->hasAuthority();
}

void ContactExplosion::OnCreate() {
    // A controller or body assigned before creation is kept.
    if (!_playerController) {
        _playerController = sceneObject().GetComponentInParent<GameKit::PlayerController>(true);
    }
    if (!_rigidbodySet && !_rigidbody) {
        _rigidbody = FindRigidbody();
    }
}

void ContactExplosion::OnEnable() {
    // The manager is remembered so that OnDisable unregisters from the same one, whatever
    // Instance() returns by then.
    _manager = ContactExplosionManager::Instance();
    if (ContactExplosionManager* manager = _manager.get()) {
        manager->Register(*this);
    }
}

void ContactExplosion::OnDisable() {
    if (ContactExplosionManager* manager = _manager.get()) {
        manager->Unregister(*this);
    }
    _manager.Reset();
}

void ContactExplosion::OnTriggerEnter(Engine::Collider& other) {
    if (!enabled() ||
        !GameKit::CollisionUtils::ContainsLayer(_layerMask, other.sceneObject().layer())) {
        return;
    }
    Engine::Rigidbody* own = _rigidbody.get();
    if (own == nullptr) {
        return;
    }
    Engine::Rigidbody* otherBody = other.attachedRigidbody();
    // Only the client that simulates a car reports its bumps; the others hear them.
    if (otherBody == nullptr || otherBody == own || !hasAuthority()) {
        return;
    }
    ContactExplosionManager* manager = _manager.get();
    if (manager == nullptr) {
        return;
    }
    // The heading runs from the own body to the other; Execute relies on that direction.
    manager->Trigger(*own, *otherBody, HeadingDegrees(own->position(), otherBody->position()));
}

void ContactExplosion::Execute(ContactExplosion& other, float yaw) {
    Engine::Rigidbody* own = _rigidbody.get();
    Engine::Rigidbody* otherBody = other._rigidbody.get();
    if (own == nullptr || otherBody == nullptr) {
        return;
    }
    // The heading points from this body to the other, so this one flies against it and the other
    // along it. At yaw 90 the direction is about (1, 0): with a force of 5 on both sides, this
    // body gets x = -5 and the other x = 5. The horizontal velocity is replaced, not added to, and
    // the vertical part stays.
    const float radians = yaw * Engine::Mathf::Deg2Rad;
    const float dirX = std::sin(radians);
    const float dirZ = std::cos(radians);
    if (!own->isKinematic()) {
        const Engine::Vector3 v = own->velocity();
        own->SetVelocity({-_force * dirX, v.y, -_force * dirZ});
    }
    if (!otherBody->isKinematic()) {
        const Engine::Vector3 v = otherBody->velocity();
        otherBody->SetVelocity({other._force * dirX, v.y, other._force * dirZ});
    }
    // Raised even when a kinematic body kept its velocity.
    onContact.Invoke(*own, *otherBody);
}
