#pragma once

#include <array>
#include <cmath>

#include "engine/Geometry.h"
#include "engine/Matrix4x4.h"

namespace Engine::detail {

// The box around `local` once transformed by `m`.
inline Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
    Vector3 extents;
    for (int row = 0; row < 3; ++row) {
        extents[row] = std::abs(m(row, 0)) * local.extents.x +
                       std::abs(m(row, 1)) * local.extents.y +
                       std::abs(m(row, 2)) * local.extents.z;
    }
    return {m.MultiplyPoint3x4(local.center), extents};
}

// The six planes of a view volume, taken from a world-to-clip matrix (clip depth -w..w).
class Frustum {
public:
    explicit Frustum(const Matrix4x4& viewProjection) {
        const Vector4 r0 = viewProjection.GetRow(0);
        const Vector4 r1 = viewProjection.GetRow(1);
        const Vector4 r2 = viewProjection.GetRow(2);
        const Vector4 r3 = viewProjection.GetRow(3);
        planes_ = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    }

    // False only when the box is wholly outside one plane.
    bool Intersects(const Bounds& box) const {
        for (const Vector4& p : planes_) {
            const float reach = std::abs(p.x) * box.extents.x + std::abs(p.y) * box.extents.y +
                                std::abs(p.z) * box.extents.z;
            const float side = p.x * box.center.x + p.y * box.center.y + p.z * box.center.z + p.w;
            if (side + reach < 0.0f) {
                return false;
            }
        }
        return true;
    }

private:
    std::array<Vector4, 6> planes_;
};

}  // namespace Engine::detail
