#pragma once

#include <cmath>
#include <vector>

#include "engine/Mathf.h"
#include "engine/Vector.h"

namespace PhysicsTesting {

// Corners of a pointy-top hexagonal prism of corner radius r between y = bottom and y = top.
inline std::vector<Engine::Vector3> HexPrism(float r, float bottom, float top) {
    std::vector<Engine::Vector3> points;
    for (int i = 0; i < 6; ++i) {
        const float a = (60.f * static_cast<float>(i) + 30.f) * Engine::Mathf::Deg2Rad;
        points.push_back({r * std::cos(a), top, r * std::sin(a)});
        points.push_back({r * std::cos(a), bottom, r * std::sin(a)});
    }
    return points;
}

}  // namespace PhysicsTesting
