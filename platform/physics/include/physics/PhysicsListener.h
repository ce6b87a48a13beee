#pragma once

#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"

namespace Engine {

class Collider;
class Rigidbody;

struct ContactPoint {
    Vector3 point;
    // Points from the other collider towards the receiver.
    Vector3 normal;
    // Negative while the shapes overlap.
    float separation = 0.f;
};

// What a collision callback receives; every field describes the other side, seen from the
// receiver.
struct Collision {
    Ref<Collider> collider;
    // Empty for a static collider.
    Ref<Rigidbody> rigidbody;
    Ref<SceneObject> sceneObject;
    // The receiver's velocity minus the other's, before the step that reported the contact.
    Vector3 relativeVelocity;
    // Total impulse the contact solver applied to the receiver in that step.
    Vector3 impulse;
    // Empty in an exit.
    std::vector<ContactPoint> contacts;
};

// Implemented by components (next to Component) that want physics callbacks. Callbacks reach
// every enabled listener on a collider's own object and on its attached body's object; they
// run in the physics step, after the simulation. Trigger callbacks come for pairs with a
// trigger, collision callbacks for touching solid pairs with at least one dynamic body. When a
// collider leaves the world (disabled, inactive, destroyed) while touching, the other side gets
// its exit at once, from the handler that removed it; the leaving side gets none.
class PhysicsListener {
public:
    virtual ~PhysicsListener() = default;

    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnTriggerStay(Collider& other) { (void)other; }
    virtual void OnTriggerExit(Collider& other) { (void)other; }
    virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }
    virtual void OnCollisionStay(const Collision& collision) { (void)collision; }
    virtual void OnCollisionExit(const Collision& collision) { (void)collision; }
};

}  // namespace Engine
