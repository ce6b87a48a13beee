#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"

namespace UniApplication {

// Freezes the game clock under its own pause name while the application has lost the user's
// attention (the window's focus), when `canPause` allows it; the other pauses stack with it.
class PauseOnFocusLoss : public Engine::Component {
public:
    static inline const std::string kPauseName = "FocusLost";

    // Whether the game may stop now (offline, say: online the others play on). Always without one.
    std::function<bool()> canPause;

    bool pausing() const { return pausing_; }

    void OnFrame() override;
    void OnDisable() override;

private:
    void Release();

    bool pausing_ = false;
};

}  // namespace UniApplication
