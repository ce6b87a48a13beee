#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Vector.h"
#include "physics/Physics.h"

namespace GameKit {

// A car's look-ahead: three rays (front, and turned left and right about the vertical) that
// also see trigger volumes, so open tiles' hole triggers count as obstacles.
class VehicleSensor : public Engine::Component {
public:
    struct RaycastResult {
        bool hit = false;
        // The hit object's layer.
        int layer = 0;
        // Hit distance over the ray length; 1 when nothing is hit.
        float dist01 = 1.f;
    };
    struct Result {
        RaycastResult front;
        RaycastResult left;
        RaycastResult right;
    };

    float sideSensorAngle() const { return _sideSensorAngle; }
    void SetSideSensorAngle(float degrees) { _sideSensorAngle = degrees; }
    float rayLength() const { return _rayLength; }
    void SetRayLength(float length) { _rayLength = length; }
    std::uint32_t layerMask() const { return _layerMask; }
    void SetLayerMask(std::uint32_t mask) { _layerMask = mask; }
    bool horizontal() const { return _horizontal; }
    void SetHorizontal(bool value) { _horizontal = value; }
    // World-space, not turned with the car.
    const Engine::Vector3& raycastOffset() const { return _raycastOffset; }
    void SetRaycastOffset(const Engine::Vector3& offset) { _raycastOffset = offset; }

    const Result& result() const { return _result; }
    const Engine::Vector3& rayCastCenter() const { return _rayCastCenter; }
    const Engine::Ray& frontRay() const { return _frontRay; }
    const Engine::Ray& leftRay() const { return _leftRay; }
    const Engine::Ray& rightRay() const { return _rightRay; }

    const Result& GetResult();
    RaycastResult Raycast(const Engine::Ray& ray);

private:
    float _sideSensorAngle = 50.f;
    float _rayLength = 30.f;
    std::uint32_t _layerMask = 0;
    bool _horizontal = true;
    Engine::Vector3 _raycastOffset;
    Result _result;
    Engine::RaycastHit _raycastHit;
    Engine::Ray _frontRay;
    Engine::Ray _leftRay;
    Engine::Ray _rightRay;
    Engine::Vector3 _rayCastCenter;
};

}  // namespace GameKit
