#pragma once

#include "engine/SceneObject.h"

namespace GameKit::SceneObjectUtils {

// Marks the object to survive scene loads, first detaching it to the root where needed (the
// engine keeps only root objects). A missing object is an error line.
void DontDestroyOnLoadSafe(Engine::SceneObject* sceneObject);

}  // namespace GameKit::SceneObjectUtils
