#pragma once

namespace GameKit {
class PlayerMotor;
}

// How the game reads a car's motion for its feedback (effects, sounds, vibrations), so they all
// agree on what a drift and a landing are.
namespace CarMotion {

// Sideways speed on the ground above which the car drifts: the components' default. The game's
// cars slide far less and set their own in their tuning.
inline constexpr float kDriftSpeed = 6.f;
// A landing after less time in the air is a bump of the road, not worth any feedback.
inline constexpr float kMinAirTime = 0.25f;

bool IsDrifting(const GameKit::PlayerMotor& motor, float driftSpeed = kDriftSpeed);

// Fed the grounded state once a frame; says when the car comes down after a real flight.
class LandingDetector {
public:
    // True on the frame the car touches down after at least kMinAirTime in the air.
    bool Update(bool grounded, float now);

private:
    bool grounded_ = true;
    float airborneSince_ = 0.f;
};

}  // namespace CarMotion
