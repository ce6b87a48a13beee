#pragma once

#include "engine/Component.h"

namespace GameKit {

// Put on debug-only objects: in a release build the object removes itself when created.
class DevelopmentBuildOnly : public Engine::Component {
public:
    void OnCreate() override;
};

}  // namespace GameKit
