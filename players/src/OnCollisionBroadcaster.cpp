/*
 * Passes collision-enter events on to onCollisionEnter listeners while the component is enabled
 * and the other object's layer is in _layerMask.
 */
#include "players/OnCollisionBroadcaster.h"

#include "core/CollisionUtils.h"
#include "engine/SceneObject.h"

namespace GameKit {

void OnCollisionBroadcaster::OnCreate() {
    _collider = sceneObject().GetComponent<Engine::Collider>();
    _rigidbody = sceneObject().GetComponent<Engine::Rigidbody>();
}

void OnCollisionBroadcaster::OnCollisionEnter(const Engine::Collision& collision) {
    if (!enabled()) {
        return;
    }
    const Engine::Collider* other = collision.collider.get();
    // The collider's object comes first; the collision's own object reference is used when the
    // collider is null.
    const Engine::SceneObject* object =
        other != nullptr ? &other->sceneObject() : collision.sceneObject.get();
    if (object == nullptr || !CollisionUtils::ContainsLayer(_layerMask, object->layer())) {
        return;
    }
    onCollisionEnter.Invoke(*this, collision);
}

}  // namespace GameKit
