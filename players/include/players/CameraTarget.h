#pragma once

#include "engine/Component.h"

namespace GameKit {

// Marks the point inside a car that the follow camera follows and looks at; without one the
// camera takes the car's own transform.
class CameraTarget : public Engine::Component {};

}  // namespace GameKit
