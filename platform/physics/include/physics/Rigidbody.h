#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

namespace detail {
struct BodyEntry;
class PhysicsWorldImpl;
}  // namespace detail

enum class ForceMode {
    Force,           // newtons (or newton metres), integrated over the next step
    Acceleration,    // like Force, but ignores mass
    Impulse,         // newton seconds, changes the velocity at once
    VelocityChange,  // changes the velocity at once, ignoring mass
};

// Freezes motion along or about world axes.
enum RigidbodyConstraints : std::uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 0,
    kFreezePositionY = 1u << 1,
    kFreezePositionZ = 1u << 2,
    kFreezeRotationX = 1u << 3,
    kFreezeRotationY = 1u << 4,
    kFreezeRotationZ = 1u << 5,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

// Makes its scene object move under physics. The colliders on the object and on children
// without a body of their own form its shape. Units: metres, kilograms, seconds; angular
// velocity in radians per second about world axes. Drag works per step as
// v *= 1 / (1 + drag * dt) (likewise angular drag). The centre of mass is the object's origin
// unless set. The inertia comes from the colliders, mass shared out by volume (products of
// inertia are ignored). A body slower than 0.1 m/s and 0.1 rad/s for two seconds falls asleep.
// A kinematic body is moved only by code (MovePosition / MoveRotation) and pushes dynamic bodies
// without being pushed. Bad values (non-finite, mass <= 0, negative drag) are refused with an
// error line.
class Rigidbody final : public Component {
public:
    // Searched for by kind (engine/Component.h).
    static constexpr std::uint32_t kComponentKind = kKindRigidbody;

    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool isKinematic() const { return kinematic_; }
    void SetKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    std::uint32_t constraints() const { return constraints_; }
    void SetConstraints(std::uint32_t constraints);
    // In the object's local space.
    Vector3 centerOfMass() const { return centerOfMass_; }
    void SetCenterOfMass(const Vector3& local);
    Vector3 worldCenterOfMass() const;

    Vector3 velocity() const;
    void SetVelocity(const Vector3& velocity);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& radiansPerSecond);
    // Velocity of the body at a world point, rotation included.
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // Force and Acceleration act during the next step. Outside the world (or on a kinematic
    // body) only the velocity modes have an effect, on the kept velocity.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Also turns the body about its centre of mass; Acceleration and VelocityChange take the
    // force as if scaled by the mass.
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                            ForceMode mode = ForceMode::Force);

    // A sleeping body is not simulated until something touches it, a force is added or it is
    // woken.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // Pose of the body (its object's origin).
    Vector3 position() const;
    Quaternion rotation() const;
    // Teleport: body and transform move at once.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    // A kinematic body moves there during the next physics step, pushing what is in the way;
    // on a dynamic body these teleport like SetPosition / SetRotation.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    bool inWorld() const { return entry_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class detail::PhysicsWorldImpl;

    detail::BodyEntry* entry_ = nullptr;
    float mass_ = 1.f;
    float drag_ = 0.f;
    float angularDrag_ = 0.05f;
    bool kinematic_ = false;
    bool useGravity_ = true;
    std::uint32_t constraints_ = kFreezeNone;
    Vector3 centerOfMass_{};
    // Kept while the body is outside the world.
    Vector3 velocity_{};
    Vector3 angularVelocity_{};
};

}  // namespace Engine
