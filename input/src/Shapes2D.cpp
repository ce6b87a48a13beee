/*
 * Tests whether a screen point falls on a flat shape placed in the world. The point becomes a
 * camera ray, the ray is cut with the plane of the object, and the hit is moved into the object's
 * local space, where rectangles, circles and polygons do plain 2D tests. Shapes with an optional
 * transform fall back to the world XY plane when it is absent. A ray that misses the plane yields
 * a zero point along with false, and callers differ in whether they look at that false.
 */
#include "input/Shapes2D.h"

#include <algorithm>

#include "engine/Geometry.h"
#include "engine/Transform.h"
#include "render/Camera.h"

namespace UniButton {

namespace {

bool Project(const Engine::Plane& plane, const Engine::Camera& camera,
             const Engine::Vector2& screenPoint, Engine::Vector3& hit) {
    const Engine::Ray ray = camera.ScreenPointToRay({screenPoint.x, screenPoint.y, 0.f});
    float enter = 0.f;
    if (!plane.Raycast(ray, enter)) {
        hit = Engine::Vector3::zero();
        return false;
    }
    // enter is the distance along the ray at which it meets the plane, so this is the world
    // position of the hit.
    hit = ray.origin + ray.direction * enter;
    return true;
}

// The local point a screen point lands on, for shapes that may lack their transform.
bool LocalOnPlane(const Engine::Transform* transform, const Engine::Camera& camera,
                  const Engine::Vector2& screenPoint, Engine::Vector2& local) {
    Engine::Vector3 hit;
    bool hitPlane = false;
    if (transform != nullptr) {
        hitPlane = Space2DUtility::ProjectScreenPointOn2DObjectInLocalSpace(*transform, camera,
                                                                            screenPoint, hit);
    } else {
        // Without a transform, world coordinates serve directly as the shape's local ones.
        hitPlane = Space2DUtility::ProjectScreenPointOnWorldXYPlane(camera, screenPoint, hit);
    }
    local = {hit.x, hit.y};
    return hitPlane;
}

}  // namespace

namespace Space2DUtility {

// The plane passes through the object's position with its normal against forward. For an unrotated
// object at the origin this is the same plane that ProjectScreenPointOnWorldXYPlane uses.
bool ProjectScreenPointOn2DObjectInWorldSpace(const Engine::Transform& transform,
                                              const Engine::Camera& camera,
                                              const Engine::Vector2& screenPoint,
                                              Engine::Vector3& hit) {
    return Project(Engine::Plane(-transform.forward(), transform.position()), camera, screenPoint,
                   hit);
}

bool ProjectScreenPointOn2DObjectInLocalSpace(const Engine::Transform& transform,
                                              const Engine::Camera& camera,
                                              const Engine::Vector2& screenPoint,
                                              Engine::Vector3& local) {
    Engine::Vector3 hit;
    // A miss has to stop here: converting the zero point of a miss would give a moved object a
    // local point other than zero.
    if (!ProjectScreenPointOn2DObjectInWorldSpace(transform, camera, screenPoint, hit)) {
        local = Engine::Vector3::zero();
        return false;
    }
    local = transform.InverseTransformPoint(hit);
    return true;
}

// The hit flag is dropped, so a miss returns (0, 0) and looks the same as a hit there. Use the
// bool version where the difference matters.
Engine::Vector2 ProjectScreenPointOn2DObjectInWorldSpace2D(const Engine::Transform& transform,
                                                           const Engine::Camera& camera,
                                                           const Engine::Vector2& screenPoint) {
    Engine::Vector3 hit;
    ProjectScreenPointOn2DObjectInWorldSpace(transform, camera, screenPoint, hit);
    return {hit.x, hit.y};
}

Engine::Vector2 ProjectScreenPointOn2DObjectInLocalSpace2D(const Engine::Transform& transform,
                                                           const Engine::Camera& camera,
                                                           const Engine::Vector2& screenPoint) {
    Engine::Vector3 local;
    ProjectScreenPointOn2DObjectInLocalSpace(transform, camera, screenPoint, local);
    return {local.x, local.y};
}

bool ProjectScreenPointOnWorldXYPlane(const Engine::Camera& camera,
                                      const Engine::Vector2& screenPoint, Engine::Vector3& hit) {
    return Project(Engine::Plane(Engine::Vector3{0.f, 0.f, -1.f}, Engine::Vector3::zero()), camera,
                   screenPoint, hit);
}

}  // namespace Space2DUtility

// x and y are the centre of the rectangle, while Rect wants its lower corner, hence the shift by
// half the size: x 0 and width 4 span -2 to 2.
bool Rectangle::ContainsLocal(const Engine::Vector2& local) const {
    return Engine::Rect{x - width * 0.5f, y - height * 0.5f, width, height}.Contains(local);
}

bool Rectangle::Contains(const Engine::Transform& transform, const Engine::Camera& camera,
                         const Engine::Vector2& screenPoint) const {
    Engine::Vector3 local;
    if (!Space2DUtility::ProjectScreenPointOn2DObjectInLocalSpace(transform, camera, screenPoint,
                                                                  local)) {
        return false;
    }
    return ContainsLocal({local.x, local.y});
}

// The shape is a ring or a slice of one. Distances are compared squared to avoid a square root,
// and points exactly on either radius count as inside. angle is the half-opening around local up,
// because Vector2::Angle is unsigned: 45 covers 45 degrees to each side, 90 in total, and 180 or
// more takes the full ring.
bool Circle2D::Contains(const Engine::Vector2& local) const {
    const float sqr = local.SqrMagnitude();
    if (sqr > radius * radius || sqr < innerRadius * innerRadius) {
        return false;
    }
    if (angle >= 180.f) {
        return true;
    }
    return Engine::Vector2::Angle(Engine::Vector2{0.f, 1.f}, local) <= angle;
}

bool Circle2DWithTransform::Contains(const Engine::Vector2& screenPoint,
                                     const Engine::Camera& camera) const {
    if (!circle2D) {
        return false;
    }
    // A miss tests the zero point, as the shape always did.
    Engine::Vector2 local;
    // The result is ignored on purpose. On a miss the zero point then fails if innerRadius is
    // above 0, and otherwise goes on to the angle test.
    LocalOnPlane(polygonXYPlaneTransform.get(), camera, screenPoint, local);
    return circle2D->Contains(local);
}

Polygon2D::Polygon2D(EPolygonPrimitive primitive) {
    switch (primitive) {
        case EPolygonPrimitive::Square:
            // The corners run clockwise, the order ContainsAsConvex depends on.
            vertices = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
            break;
    }
}

// length holds the squared length of the segment, so t is the share of the way from a to b, and
// the clamp keeps the nearest point on the segment. From (0,0) to (4,0) with the point (6,0), t is
// 24 / 16 = 1.5, clamped to 1, which gives a distance of 2. A segment of no length measures to a.
float Polygon2D::DistanceToSegment(const Engine::Vector2& point, const Engine::Vector2& a,
                                   const Engine::Vector2& b) {
    const Engine::Vector2 ab = b - a;
    const float length = ab.SqrMagnitude();
    float t = length > 0.f ? Engine::Vector2::Dot(point - a, ab) / length : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    return (point - (a + ab * t)).Magnitude();
}

// Needs a convex outline listed clockwise. Each edge is walked backwards, from vertex i + 1 to
// vertex i, so that the inside lies on the positive side of the cross product; a counterclockwise
// list would reject its inner points.
bool Polygon2D::ContainsAsConvex(const Engine::Vector2& point, float tolerance) const {
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Engine::Vector2& begin = vertices[(i + 1) % n];
        const Engine::Vector2& end = vertices[i];
        const Engine::Vector2 edge = end - begin;
        const Engine::Vector2 toPoint = point - begin;
        const float cross = edge.x * toPoint.y - edge.y * toPoint.x;
        // A point exactly on an edge has a cross product of 0 and is outside unless a positive
        // tolerance lets it in.
        if (cross > 0.f) {
            continue;
        }
        if (tolerance > 0.f && DistanceToSegment(point, begin, end) <= tolerance) {
            continue;
        }
        return false;
    }
    return true;
}

// Counts how often a ray toward higher x crosses the outline; an odd count means inside. Unlike
// ContainsAsConvex it accepts concave outlines and either winding.
bool Polygon2D::Contains(const Engine::Vector2& point) const {
    const std::size_t n = vertices.size();
    if (n < 3) {
        return false;
    }
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Engine::Vector2& a = vertices[i];
        const Engine::Vector2& b = vertices[j];
        // Counts an edge when its ends lie on different sides of point.y. Using > for both ends
        // makes a shared vertex count consistently, and horizontal edges drop out, so b.y - a.y
        // below is never 0.
        if ((a.y > point.y) != (b.y > point.y)) {
            const float x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (point.x < x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

bool Polygon2DWithTransform::ContainsAsConvex(const Engine::Vector2& screenPoint,
                                              const Engine::Camera& camera) const {
    if (!polygon2D) {
        return false;
    }
    Engine::Vector2 local;
    // Here a miss counts as outside, where Circle2DWithTransform goes on with the zero point.
    if (!LocalOnPlane(polygonXYPlaneTransform.get(), camera, screenPoint, local)) {
        return false;
    }
    return polygon2D->ContainsAsConvex(local, 0.f);
}

}  // namespace UniButton
