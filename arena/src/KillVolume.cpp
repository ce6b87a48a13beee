/*
 * Kills the Health found at or above a touching collider, if the collider's layer is in the mask.
 */
#include "arena/KillVolume.h"

#include "engine/SceneObject.h"
#include "physics/Collider.h"
#include "players/Health.h"

namespace GameKit {

void KillVolume::OnTriggerEnter(Engine::Collider& other) {
    KillOther(other);
}

// Catches colliders already inside when the volume becomes enabled.
void KillVolume::OnTriggerStay(Engine::Collider& other) {
    KillOther(other);
}

void KillVolume::KillOther(Engine::Collider& other) {
    if (!enabled()) {
        return;
    }
    const int layer = other.sceneObject().layer();
    // Layer 3 tests mask bit 8.
    if ((_layerMask & (1u << static_cast<unsigned>(layer))) == 0) {
        return;
    }
    if (auto* health = other.sceneObject().GetComponentInParent<Health>(true)) {
        health->Kill(false);
    }
}

}  // namespace GameKit
