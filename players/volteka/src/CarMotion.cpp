/*
 * Judges drifting from the motor's current state and landings from grounded states remembered
 * between calls.
 */
#include "players/volteka/CarMotion.h"

#include <cmath>

#include "players/PlayerMotor.h"

namespace CarMotion {

bool IsDrifting(const GameKit::PlayerMotor& motor, float driftSpeed) {
    return motor.enabled() && motor.isOnGround() == true &&
           std::fabs(motor.localVelocity().x) > driftSpeed;
}

bool LandingDetector::Update(bool grounded, float now) {
    // Needs the previous state, so grounded_ is overwritten afterwards. Airborne at 10.0, down at
    // 10.2: no landing.
    const bool landed = grounded && !grounded_ && now - airborneSince_ >= kMinAirTime;
    if (!grounded && grounded_) {
        airborneSince_ = now;
    }
    grounded_ = grounded;
    return landed;
}

}  // namespace CarMotion
