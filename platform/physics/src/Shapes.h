#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <map>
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
    // How far the overlap shape's core reaches from its origin: turning moves it at most this
    // much per radian.
    btScalar coreRadius = 0;

    const btConvexShape& OverlapShape() const {
        return exact ? *exact : static_cast<const btConvexShape&>(*shape);
    }
};

// Hands out one shape for all colliders of the same kind, size and scale: a map of ten
// thousand identical tiles would otherwise compute ten thousand identical hulls. Shapes are
// never changed once built, and go when the last collider holding one lets go. Must outlive
// every shape it handed out.
class ShapeCache {
public:
    ShapeCache() = default;
    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;

    // Null for a collider without a shape (a hull without points).
    std::shared_ptr<const BuiltShape> Get(const Collider& collider, const Vector3& scale);
    // Distinct shapes alive.
    std::size_t size() const { return shapes_.size(); }

private:
    // The exact bits of the kind, the sizes and the scale, so only true copies are merged.
    using Key = std::vector<std::uint32_t>;
    using Map = std::map<Key, std::weak_ptr<const BuiltShape>>;
    struct Release {
        ShapeCache* cache = nullptr;
        Map::iterator at;
        void operator()(const BuiltShape* shape) const;
    };
    Map shapes_;
    Key scratch_;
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
