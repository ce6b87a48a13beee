#pragma once

#include <cstdint>
#include <string>

#include "engine/Object.h"

namespace GameKit {

// Shared tuning of the arcade motor, an asset many cars point at. The defaults are those of a
// new asset; the game's own values come from assets/cars/motor_settings.json.
class PlayerMotorVehicleArcadeSettings : public Engine::Object {
public:
    const std::string& Name() const override { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // Smoothing rate of speed and strafe towards their requests.
    float acceleration = 5.f;
    // Forward (and reverse) acceleration request at full throttle.
    float maxSpeed = 30.f;
    // Braking request per unit of brake input while fast.
    float breakSpeed = 5.f;
    float boostSpeed = 60.f;
    // Squared body speed above which braking brakes instead of reversing.
    float maxSpeedToStartReverse = 150.f;
    // Degrees of turn request at full steering.
    float steering = 80.f;
    float maxStrafingSpeed = 15.f;
    // Extra downward acceleration while not near the ground.
    float gravity = 10.f;
    // Lateral velocity kept per physics step near the ground: 0.9 + drift / 10.
    float drift = 1.f;
    float vehicleBodyTilt = 0.f;
    // Divisor of the body's pitch from speed; 0 disables pitch and lean.
    float forwardTilt = 8.f;
    // Given to the body at setup; -1 keeps the body's own.
    float angularDrag = -1.f;
    float jumpVelocity = 10.f;
    float turnLerpSpeed = 4.7999997f;
    bool turnInAir = true;
    bool turnWhenStationary = true;
    bool twoWheelTilt = false;
    bool stopSlopeSlide = true;
    bool canJump = false;
    std::uint32_t groundMask = 0;

private:
    std::string _name = "PlayerMotorVehicleArcadeSettings";
};

}  // namespace GameKit
