#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Vector.h"

namespace Engine {

class Rigidbody;
namespace detail {
struct ColliderEntry;
class PhysicsWorldImpl;
}  // namespace detail

// A shape on a scene object. It belongs to the nearest enabled Rigidbody on its own object or an
// ancestor (one part of that body's compound shape); without one it is static and follows its
// transform when code moves it. It takes part in the physics world while it is enabled and its
// object is active. Sizes are in the object's local space, scaled by the transform's lossy
// scale. Ray casts and trigger overlaps use the exact shape; solid contacts round the edges of
// boxes and hulls by up to 4 cm. Shape setters refuse bad values with an error line and keep
// the previous ones.
class Collider : public Component {
public:
    // Searched for by kind (engine/Component.h).
    static constexpr std::uint32_t kComponentKind = kKindCollider;

    ~Collider() override;

    // Offset of the shape in the object's local space.
    Vector3 center() const { return center_; }
    void SetCenter(const Vector3& center);
    // A trigger reports overlaps and never pushes anything.
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);

    // World-space box around the shape as placed in the physics world; an empty box at the
    // transform while the collider is not in it.
    Bounds bounds() const;
    Rigidbody* attachedRigidbody() const;
    bool inWorld() const { return entry_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    // Rebuilds the shape after a size change.
    void ShapeChanged();

private:
    friend class detail::PhysicsWorldImpl;

    detail::ColliderEntry* entry_ = nullptr;
    Vector3 center_{};
    bool isTrigger_ = false;
};

class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);

private:
    float radius_ = 0.5f;
};

class BoxCollider final : public Collider {
public:
    Vector3 size() const { return size_; }
    void SetSize(const Vector3& size);

private:
    Vector3 size_{1.f, 1.f, 1.f};
};

// A cylinder with hemispherical caps. height is the full length from tip to tip (at least
// 2 * radius in effect); direction is the local axis along it: 0 = x, 1 = y, 2 = z.
class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);
    float height() const { return height_; }
    void SetHeight(float height);
    int direction() const { return direction_; }
    void SetDirection(int axis);

private:
    float radius_ = 0.5f;
    float height_ = 2.f;
    int direction_ = 1;
};

// The convex hull of points in local space (e.g. a hexagonal tile prism). Until points are set
// it has no shape and collides with nothing.
class ConvexHullCollider final : public Collider {
public:
    const std::vector<Vector3>& points() const { return points_; }
    // Refuses (error line, false) fewer than 4 points, non-finite ones or points that span no
    // volume.
    bool SetPoints(std::vector<Vector3> points);

private:
    std::vector<Vector3> points_;
};

}  // namespace Engine
