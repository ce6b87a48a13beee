/*
 * Switches its scene object off when the watched health reports death, listening only while
 * enabled.
 */
#include "players/DeactivateOnDead.h"

#include "engine/SceneObject.h"
#include "players/Health.h"

namespace GameKit {

void DeactivateOnDead::SetHealth(Health* health) {
    Unsubscribe();
    _health = health;
    if (isActiveAndEnabled()) {
        Subscribe();
    }
}

Health* DeactivateOnDead::health() const {
    return _health.get();
}

void DeactivateOnDead::Subscribe() {
    if (Health* health = _health.get()) {
        // Kept apart from _health so that Unsubscribe takes the token back from the health that
        // issued it. The handler holds a bare this and must be removed before the component goes.
        _subscribed = health;
        _token = health->onDead.Add([this] { sceneObject().SetActive(false); });
    }
}

void DeactivateOnDead::Unsubscribe() {
    if (Health* health = _subscribed.get()) {
        health->onDead.Remove(_token);
    }
    _subscribed.Reset();
    _token = 0;
}

void DeactivateOnDead::OnEnable() {
    Subscribe();
}

void DeactivateOnDead::OnDisable() {
    Unsubscribe();
}

}  // namespace GameKit
