/*
 * Packs float colours into bytes and answers geometric queries on axis-aligned boxes and planes.
 * Boxes are stored with half-sizes and compared through their min and max corners; ray queries
 * report their result as a multiple of the ray direction.
 */
#include "engine/Geometry.h"

#include <cmath>

#include "engine/Mathf.h"

namespace Engine {

namespace {

std::uint8_t ToByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) {  // also catches NaN
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    // Adding a half rounds to nearest: 0.5 scales to 127.5 and becomes 128. The checks above keep
    // the cast within range.
    return static_cast<std::uint8_t>(scaled + 0.5f);
}

}  // namespace

Color32 Color32::FromColor(const Color& c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// ---- Bounds ----

void Bounds::Encapsulate(const Vector3& point) {
    SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
    SetMinMax(Vector3::Min(min(), other.min()), Vector3::Max(max(), other.max()));
}

void Bounds::Expand(float amount) {
    // The amount is the growth of the full size, so half goes to each side: Expand(2) adds 1 to
    // each extent.
    extents += Vector3::one() * (amount * 0.5f);
}
void Bounds::Expand(const Vector3& amount) {
    extents += amount * 0.5f;
}

bool Bounds::Contains(const Vector3& point) const {
    const Vector3 lo = min();
    const Vector3 hi = max();
    return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y &&
           point.z >= lo.z && point.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    // Boxes overlap only if their spans overlap on all three axes; touching faces count.
    const Vector3 lo = min(), hi = max();
    const Vector3 olo = other.min(), ohi = other.max();
    return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z &&
           hi.z >= olo.z;
}

Vector3 Bounds::ClosestPoint(const Vector3& point) const {
    // Clamps each coordinate to the box, so a point inside comes back unchanged.
    return Vector3::Min(Vector3::Max(point, min()), max());
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Slab test: intersect the ray's parameter interval with each axis' entry/exit span.
    distance = 0.0f;
    const Vector3 lo = min();
    const Vector3 hi = max();
    float tNear = -Mathf::Infinity;
    float tFar = Mathf::Infinity;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        // Parallel to this slab: dividing would blow up, so the origin must already lie between
        // the two faces.
        if (Mathf::Abs(d) < 1e-8f) {
            if (o < lo[axis] || o > hi[axis]) {
                return false;
            }
            continue;
        }
        float t1 = (lo[axis] - o) / d;
        float t2 = (hi[axis] - o) / d;
        if (t1 > t2) {
            const float tmp = t1;
            t1 = t2;
            t2 = tmp;
        }
        tNear = Mathf::Max(tNear, t1);
        tFar = Mathf::Min(tFar, t2);
    }
    // Clamped to 0 for an origin inside the box. For a box from -1 to 1 and a ray from z = -5
    // along +z, the span is 4 to 6 and the entry is 4.
    const float entry = Mathf::Max(tNear, 0.0f);
    if (tFar < entry) {
        return false;
    }
    distance = entry;
    return true;
}

// ---- Plane ----

Plane::Plane(const Vector3& normal_, const Vector3& point)
    : normal(normal_.Normalized()), distance(-Vector3::Dot(normal, point)) {}

// The winding a, b, c sets the side the normal faces. The distance is computed from the normal
// member, so normal must be declared before distance in the class.
Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c)
    : normal(Vector3::Cross(b - a, c - a).Normalized()), distance(-Vector3::Dot(normal, a)) {}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    const float along = Vector3::Dot(ray.direction, normal);
    if (Mathf::Abs(along) < 1e-6f) {
        enter = 0.0f;
        return false;
    }
    // A plane behind the origin gives a negative value and a false result, yet enter is still
    // written.
    enter = -GetDistanceToPoint(ray.origin) / along;
    return enter > 0.0f;
}

}  // namespace Engine
