#pragma once

namespace GameKit {

// What a car wants this frame: the brain writes it, the motor reads it.
class PlayerActions {
public:
    // Steering, -1 left ... +1 right.
    float horizontal = 0.f;
    // Throttle, +1 forward, negative to brake or reverse.
    float vertical = 0.f;
    bool jump = false;

    void Reset() {
        jump = false;
        horizontal = 0.f;
        vertical = 0.f;
    }
};

}  // namespace GameKit
