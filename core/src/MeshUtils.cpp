/*
 * Static-batches the scene object of a given transform; a null transform is ignored.
 */
#include "core/MeshUtils.h"

#include "engine/StaticBatching.h"

namespace GameKit::MeshUtils {

void StaticBatch(Engine::Transform* transform) {
    if (transform != nullptr) {
        Engine::StaticBatch(transform->sceneObject());
    }
}

}  // namespace GameKit::MeshUtils
