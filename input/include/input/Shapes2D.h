#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {
class Camera;
class Transform;
}  // namespace Engine

namespace UniButton {

// Screen points projected onto the plane of an object: the plane through its position facing
// back along its forward axis, hit by the camera ray through the point.
namespace Space2DUtility {

// The hit point and true; the zero point and false for a ray parallel to the plane or a plane
// behind the camera.
bool ProjectScreenPointOn2DObjectInWorldSpace(const Engine::Transform& transform,
                                              const Engine::Camera& camera,
                                              const Engine::Vector2& screenPoint,
                                              Engine::Vector3& hit);
// The hit point in the transform's local coordinates; zero on a miss.
bool ProjectScreenPointOn2DObjectInLocalSpace(const Engine::Transform& transform,
                                              const Engine::Camera& camera,
                                              const Engine::Vector2& screenPoint,
                                              Engine::Vector3& local);
Engine::Vector2 ProjectScreenPointOn2DObjectInWorldSpace2D(const Engine::Transform& transform,
                                                           const Engine::Camera& camera,
                                                           const Engine::Vector2& screenPoint);
Engine::Vector2 ProjectScreenPointOn2DObjectInLocalSpace2D(const Engine::Transform& transform,
                                                           const Engine::Camera& camera,
                                                           const Engine::Vector2& screenPoint);
// The same against the plane through the world origin facing -z (objects without a transform).
bool ProjectScreenPointOnWorldXYPlane(const Engine::Camera& camera,
                                      const Engine::Vector2& screenPoint, Engine::Vector3& hit);

}  // namespace Space2DUtility

// A rectangle centred on (x, y) in the local x-y plane of a transform.
struct Rectangle {
    float x = 0.f;
    float y = 0.f;
    float width = 1.f;
    float height = 1.f;

    bool ContainsLocal(const Engine::Vector2& local) const;
    // The camera ray through the screen point, on the transform's plane; a miss is outside.
    bool Contains(const Engine::Transform& transform, const Engine::Camera& camera,
                  const Engine::Vector2& screenPoint) const;
};

// A ring sector around the local origin, opening towards local +y by `angle` degrees each side.
struct Circle2D {
    float radius = 1.f;
    float innerRadius = 0.f;
    float angle = 180.f;

    bool Contains(const Engine::Vector2& local) const;
};

struct Circle2DWithTransform {
    // Holds the circle in its local x-y plane; the world x-y plane without one.
    Engine::Ref<Engine::Transform> polygonXYPlaneTransform;
    std::optional<Circle2D> circle2D = Circle2D{};

    bool Contains(const Engine::Vector2& screenPoint, const Engine::Camera& camera) const;
};

enum class EPolygonPrimitive : std::int32_t { Square = 0 };

struct Polygon2D {
    // Clockwise with +y up for the convex test.
    std::vector<Engine::Vector2> vertices;

    Polygon2D() = default;
    explicit Polygon2D(EPolygonPrimitive primitive);

    // Inside every edge's half-space, or within `tolerance` of the edge. Concave polygons answer
    // for the intersection of those half-spaces (their convex core); an empty polygon contains
    // every point, and a polygon with a zero-length edge or fewer than three vertices none
    // (beyond the tolerance).
    bool ContainsAsConvex(const Engine::Vector2& point, float tolerance = 0.f) const;
    // The even-odd rule: right for any simple polygon, concave included, whatever its winding;
    // fewer than three vertices contain nothing.
    bool Contains(const Engine::Vector2& point) const;
    static float DistanceToSegment(const Engine::Vector2& point, const Engine::Vector2& a,
                                   const Engine::Vector2& b);
};

struct Polygon2DWithTransform {
    Engine::Ref<Engine::Transform> polygonXYPlaneTransform;
    std::optional<Polygon2D> polygon2D = Polygon2D(EPolygonPrimitive::Square);

    bool ContainsAsConvex(const Engine::Vector2& screenPoint, const Engine::Camera& camera) const;
};

}  // namespace UniButton
