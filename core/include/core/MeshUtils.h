#pragma once

#include "engine/Transform.h"

namespace GameKit::MeshUtils {

// Combines every mesh under the transform's scene object into static draw batches; a missing
// transform does nothing.
void StaticBatch(Engine::Transform* transform);

}  // namespace GameKit::MeshUtils
