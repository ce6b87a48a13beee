#pragma once

#include <functional>

namespace Engine {

class SceneObject;

// Combines the meshes under a scene object into static draw batches. The renderer installs the
// batcher; without one (before any renderer exists) the call does nothing.
using StaticBatcher = std::function<void(SceneObject& root)>;
void SetStaticBatcher(StaticBatcher batcher);
void StaticBatch(SceneObject& root);

}  // namespace Engine
