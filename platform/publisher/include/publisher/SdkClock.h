#pragma once

#include "engine/Component.h"

namespace Publisher {

// Runs the SDK's clock on the engine's real (unscaled) frame time: a break counts down while the
// game clock is paused too. Put one on a persistent object.
class SdkClock : public Engine::Component {
public:
    void OnFrame() override;
};

}  // namespace Publisher
