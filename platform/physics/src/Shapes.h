#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "engine/Vector.h"

namespace Engine {
class Collider;
}

namespace Engine::detail {

struct BuiltShape {
    std::unique_ptr<btCollisionShape> shape;
    float volume = 0.f;
    // Hulls: outward face planes (normal, offset) of the exact hull, for ray casts.
    std::vector<btVector4> planes;
    // The true outline without Bullet's rounded margin, for trigger overlaps; null when the
    // shape is exact already (spheres, capsules).
    std::unique_ptr<btConvexShape> exact;
};

// Distance along a unit ray (in the shape's frame) to the shape's surface, with the normal
// there; false on a miss or when the ray starts inside.
bool RayShape(const btCollisionShape& shape, const std::vector<btVector4>& planes,
              const btVector3& origin, const btVector3& dir, btScalar maxDistance, btScalar& t,
              btVector3& normal);

// The collider's shape at the given lossy scale; no shape for a hull without points.
BuiltShape BuildShape(const Collider& collider, const Vector3& scale);

// Volume of the convex hull of the points; 0 when they are flat or too few.
float HullVolume(const std::vector<Vector3>& points);

}  // namespace Engine::detail
