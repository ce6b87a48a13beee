/*
 * Checks and stores collider settings and keeps the physics world in step with them. Enabling a
 * collider hands it to the world's implementation and disabling takes it out; entry_ is non-null
 * just while it is in there. Setters validate first, then store, then call ShapeChanged, which
 * rebuilds only a collider that is in the world. A refused value therefore leaves both the fields
 * and the simulation as they were.
 */
#include "physics/Collider.h"

#include <string>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "Shapes.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "physics/PhysicsWorld.h"

namespace Engine {

namespace {

// NaN and infinity are refused along with zero and negative numbers.
bool Positive(float v) {
    return std::isfinite(v) && v > 0;
}

std::string Describe(const Vector3& v) {
    std::string out = "(";
    out += std::to_string(v.x);
    out += ", ";
    out += std::to_string(v.y);
    out += ", ";
    out += std::to_string(v.z);
    out += ")";
    return out;
}

}  // namespace

// The world removes the collider from the simulation (disable handler, ObjectDestroyed) before
// deleting it.
Collider::~Collider() = default;

void Collider::OnEnable() {
    PhysicsWorld::Of(world()).impl().AddCollider(*this);
}

// PhysicsWorld::Of creates a physics world when there is none, so the check also avoids making one
// for a collider that never entered.
void Collider::OnDisable() {
    if (entry_ != nullptr) {
        PhysicsWorld::Of(world()).impl().RemoveCollider(*this);
    }
}

// Must run after the new value is stored, since the rebuild is given only the collider itself.
// Outside the world there is nothing to rebuild.
void Collider::ShapeChanged() {
    if (entry_ != nullptr) {
        PhysicsWorld::Of(world()).impl().RebuildCollider(*this);
    }
}

void Collider::SetCenter(const Vector3& center) {
    if (!detail::IsFinite(center)) {
        Log::Error("Collider '" + Name() + "': center must be finite");
        return;
    }
    center_ = center;
    ShapeChanged();
}

void Collider::SetTrigger(bool trigger) {
    // Setting the same value again costs nothing, whereas the size setters rebuild even when the
    // value is unchanged.
    if (trigger != isTrigger_) {
        isTrigger_ = trigger;
        ShapeChanged();
    }
}

Bounds Collider::bounds() const {
    if (entry_ == nullptr) {
        return {transform().position(), {}};
    }
    return PhysicsWorld::Of(world()).impl().BoundsOf(*entry_);
}

// Null both for a static collider and for one outside the world, even if an ancestor has a
// Rigidbody.
Rigidbody* Collider::attachedRigidbody() const {
    return entry_ != nullptr && entry_->body != nullptr ? entry_->body->rigidbody : nullptr;
}

void SphereCollider::SetRadius(float radius) {
    if (!Positive(radius)) {
        Log::Error("SphereCollider '" + Name() + "': radius must be positive, got " +
                   std::to_string(radius));
        return;
    }
    radius_ = radius;
    ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& size) {
    // Every side must be above zero, so a flat box such as (1, 0, 1) is refused.
    if (!Positive(size.x) || !Positive(size.y) || !Positive(size.z)) {
        Log::Error("BoxCollider '" + Name() + "': size must be positive, got " + Describe(size));
        return;
    }
    size_ = size;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    if (!Positive(radius)) {
        Log::Error("CapsuleCollider '" + Name() + "': radius must be positive, got " +
                   std::to_string(radius));
        return;
    }
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    // Zero is allowed, unlike for a radius, because the effective height is at least twice the
    // radius: height 0 with radius 0.5 acts as 1, a sphere.
    if (!std::isfinite(height) || height < 0) {
        Log::Error("CapsuleCollider '" + Name() + "': height must not be negative, got " +
                   std::to_string(height));
        return;
    }
    height_ = height;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Log::Error("CapsuleCollider '" + Name() + "': direction must be 0, 1 or 2, got " +
                   std::to_string(axis));
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

// Replaces the whole set or nothing: on any refusal the earlier points and shape stay in use.
bool ConvexHullCollider::SetPoints(std::vector<Vector3> points) {
    if (points.size() < 4) {
        Log::Error("ConvexHullCollider '" + Name() + "': needs at least 4 points, got " +
                   std::to_string(points.size()));
        return false;
    }
    for (const Vector3& p : points) {
        // Has to come before the volume test, because a NaN volume would compare false against the
        // threshold and slip through.
        if (!detail::IsFinite(p)) {
            Log::Error("ConvexHullCollider '" + Name() + "': point " + Describe(p) +
                       " is not finite");
            return false;
        }
    }
    // Points in one plane or on one line have no volume. The threshold is about that of a cube
    // 0.001 on a side, in local units before scaling.
    if (detail::HullVolume(points) <= 1e-9f) {
        Log::Error("ConvexHullCollider '" + Name() + "': the points span no volume");
        return false;
    }
    points_ = std::move(points);
    ShapeChanged();
    return true;
}

}  // namespace Engine
