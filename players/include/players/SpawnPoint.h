#pragma once

#include "engine/Component.h"

namespace GameKit {

// Marks a candidate spawn pose: its transform.
class SpawnPoint : public Engine::Component {};

// A spawn pose for cars.
class PlayerSpawnPoint : public SpawnPoint {};

}  // namespace GameKit
