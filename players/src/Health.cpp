/*
 * Tracks whether its owner is dead and raises an event on each change; repeated calls do nothing.
 */
#include "players/Health.h"

#include "engine/SceneObject.h"

namespace GameKit {

bool Health::ShouldProceed() const {
    return enabled() && sceneObject().activeInHierarchy();
}

void Health::Kill(bool skipShouldProceed) {
    if ((!skipShouldProceed && !ShouldProceed()) || _isDead) {
        return;
    }
    // Asked even when skipShouldProceed is set, so this callback can still refuse the death.
    if (onKillShouldProceed && !onKillShouldProceed()) {
        return;
    }
    // Set before the event, so a listener that calls Kill again returns early.
    _isDead = true;
    onDead.Invoke();
}

void Health::Revive(bool skipShouldProceed) {
    if ((!skipShouldProceed && !ShouldProceed()) || !_isDead) {
        return;
    }
    _isDead = false;
    onRevive.Invoke();
}

}  // namespace GameKit
