/*
 * Marks a scene object to survive scene loads; a null object is logged and skipped.
 */
#include "core/SceneObjectUtils.h"

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace GameKit::SceneObjectUtils {

void DontDestroyOnLoadSafe(Engine::SceneObject* sceneObject) {
    if (sceneObject == nullptr) {
        Engine::Log::Error("DontDestroyOnLoadSafe: scene object is missing");
        return;
    }
    Engine::Transform& transform = sceneObject->transform();
    // The object becomes a root first, so the call below never gets one that still hangs under a
    // parent.
    if (transform.parent() != nullptr) {
        transform.SetParent(nullptr, true);
    }
    sceneObject->world().DontDestroyOnLoad(*sceneObject);
}

}  // namespace GameKit::SceneObjectUtils
