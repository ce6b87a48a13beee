#pragma once

#include "engine/Component.h"

namespace GameKit {

// Keeps its scene object (moved to the root if needed) across scene loads.
class DontDestroySceneObject : public Engine::Component {
public:
    void OnCreate() override;
};

}  // namespace GameKit
