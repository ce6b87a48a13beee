/*
 * Looks ahead of the car with three rays from one point: one along its forward direction and one
 * turned to either side by the same angle. Each answer holds a hit flag, the layer and the
 * distance as a share of the ray length.
 */
#include "players/VehicleSensor.h"

#include "engine/Quaternion.h"
#include "engine/Transform.h"

namespace GameKit {

const VehicleSensor::Result& VehicleSensor::GetResult() {
    _result = Result{};
    Engine::Vector3 forward = transform().forward();
    if (_horizontal) {
        forward.y = 0.f;
        forward = forward.Normalized();
    }
    _rayCastCenter = transform().position() + _raycastOffset;
    const Engine::Vector3 up = Engine::Vector3::up();
    _frontRay = Engine::Ray(_rayCastCenter, forward);
    _leftRay =
        Engine::Ray(_rayCastCenter, Engine::Quaternion::AngleAxis(-_sideSensorAngle, up) * forward);
    _rightRay =
        Engine::Ray(_rayCastCenter, Engine::Quaternion::AngleAxis(_sideSensorAngle, up) * forward);
    _result.front = Raycast(_frontRay);
    _result.left = Raycast(_leftRay);
    _result.right = Raycast(_rightRay);
    return _result;
}

VehicleSensor::RaycastResult VehicleSensor::Raycast(const Engine::Ray& ray) {
    if (_rayLength > 0.f &&
        Engine::Physics::Raycast(ray.origin, ray.direction, _rayLength, _layerMask,
                                 Engine::QueryTriggerInteraction::Collide, _raycastHit)) {
        // With a ray length of 10, a hit at 4 reads 0.4. A length of zero or less is caught above,
        // so the division is never by zero.
        return {true, _raycastHit.layer, _raycastHit.distance / _rayLength};
    }
    // A miss reads as 1, the same as a hit at full reach.
    return {false, 0, 1.f};
}

}  // namespace GameKit
