/*
 * Makes its scene object survive scene loads from creation on.
 */
#include "core/DontDestroySceneObject.h"

#include "core/SceneObjectUtils.h"

namespace GameKit {

void DontDestroySceneObject::OnCreate() {
    SceneObjectUtils::DontDestroyOnLoadSafe(&sceneObject());
}

}  // namespace GameKit
