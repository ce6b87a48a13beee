/*
 * Gives game code the settings, pose, velocity and forces of a body, whether or not it is being
 * simulated. While entry_ is null, the fields here and the transform hold the state; once the body
 * is in the physics world, velocity and pose are read from Bullet's rigid body instead. Where a
 * changed setting or pose has to reach the world, it is stored first and PhysicsWorldImpl is then
 * told to refresh, reinsert or teleport the entry, since those calls are passed nothing else.
 * Vectors that are not finite are logged and dropped before they reach Bullet.
 */
#include "physics/Rigidbody.h"

#include <string>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "physics/PhysicsWorld.h"

namespace Engine {

namespace {

detail::PhysicsWorldImpl& ImplOf(const Component& c) {
    return PhysicsWorld::Of(c.world()).impl();
}

// Logs and returns false, so a caller can leave with its old state untouched. A NaN let into the
// solver would spread to whatever the body touches.
bool Finite(const Rigidbody& rb, const char* what, const Vector3& v) {
    if (!detail::IsFinite(v)) {
        Log::Error("Rigidbody '" + rb.Name() + "': " + what + " must be finite");
        return false;
    }
    return true;
}

}  // namespace

// The world takes the body out of the simulation (disable handler, ObjectDestroyed) before
// deleting it.
Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() {
    ImplOf(*this).AddBody(*this);
}

void Rigidbody::OnDisable() {
    // entry_ is null when the body is not in the world, and then there is nothing to take out.
    if (entry_ != nullptr) {
        ImplOf(*this).RemoveBody(*this);
    }
}

void Rigidbody::SetMass(float mass) {
    // NaN <= 0 is false, so NaN needs the separate finite test. A refused value leaves the old
    // mass in place, and one that passes can be divided by in AddForce.
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Error("Rigidbody '" + Name() + "': mass must be positive, got " +
                   std::to_string(mass));
        return;
    }
    mass_ = mass;
    if (entry_ != nullptr) {
        ImplOf(*this).RefreshBody(*entry_);
    }
}

void Rigidbody::SetDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) {
        Log::Error("Rigidbody '" + Name() + "': drag must not be negative, got " +
                   std::to_string(drag));
        return;
    }
    // Only the field changes: unlike a new mass, a new drag does not refresh the simulated body.
    drag_ = drag;
}

void Rigidbody::SetAngularDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) {
        Log::Error("Rigidbody '" + Name() + "': angular drag must not be negative, got " +
                   std::to_string(drag));
        return;
    }
    angularDrag_ = drag;
}

void Rigidbody::SetKinematic(bool kinematic) {
    // Setting the same value again must not send the body through ReinsertBody.
    if (kinematic == kinematic_) {
        return;
    }
    kinematic_ = kinematic;
    if (entry_ != nullptr) {
        ImplOf(*this).ReinsertBody(*entry_);
    }
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    if (entry_ != nullptr) {
        ImplOf(*this).RefreshBody(*entry_);
    }
}

void Rigidbody::SetConstraints(std::uint32_t constraints) {
    // Bits outside kFreezeAll are dropped, so stray flags never reach the world.
    constraints_ = constraints & kFreezeAll;
    if (entry_ != nullptr) {
        ImplOf(*this).RefreshBody(*entry_);
    }
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!Finite(*this, "centre of mass", local)) {
        return;
    }
    centerOfMass_ = local;
    if (entry_ != nullptr) {
        ImplOf(*this).RefreshBody(*entry_);
    }
}

Vector3 Rigidbody::worldCenterOfMass() const {
    // Bullet keeps a body's frame at its centre of mass, so that origin is the answer. Outside the
    // world the local offset is turned and added by hand, without the transform's scale.
    if (entry_ != nullptr) {
        return detail::FromBt(entry_->rigid->getCenterOfMassPosition());
    }
    return transform().position() + transform().rotation() * centerOfMass_;
}

Vector3 Rigidbody::velocity() const {
    return entry_ != nullptr ? detail::FromBt(entry_->rigid->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vector3& velocity) {
    if (!Finite(*this, "velocity", velocity)) {
        return;
    }
    // Outside the world the value is kept in velocity_, where velocity() finds it, even for a
    // kinematic body. Inside the world a kinematic body ignores the call.
    if (entry_ == nullptr) {
        velocity_ = velocity;
    } else if (!kinematic_) {
        entry_->rigid->setLinearVelocity(detail::ToBt(velocity));
        // Setting zero does not wake a sleeping body, so code that stops a body again and again
        // still lets it rest.
        if (velocity.SqrMagnitude() > 0) {
            entry_->rigid->activate(true);
        }
    }
}

Vector3 Rigidbody::angularVelocity() const {
    return entry_ != nullptr ? detail::FromBt(entry_->rigid->getAngularVelocity())
                             : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& radiansPerSecond) {
    if (!Finite(*this, "angular velocity", radiansPerSecond)) {
        return;
    }
    if (entry_ == nullptr) {
        angularVelocity_ = radiansPerSecond;
    } else if (!kinematic_) {
        entry_->rigid->setAngularVelocity(detail::ToBt(radiansPerSecond));
        if (radiansPerSecond.SqrMagnitude() > 0) {
            entry_->rigid->activate(true);
        }
    }
}

// Adds the speed due to spin, angular velocity x arm, to that of the centre of mass. Spinning at
// (0, 0, 2) with an arm of (3, 0, 0) adds (0, 6, 0).
Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    const Vector3 arm = worldPoint - worldCenterOfMass();
    return velocity() + Vector3::Cross(angularVelocity(), arm);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!Finite(*this, "force", force)) {
        return;
    }
    if (entry_ == nullptr) {
        // Outside the world only the immediate modes have something to change.
        if (mode == ForceMode::Impulse) {
            velocity_ += force / mass_;
        } else if (mode == ForceMode::VelocityChange) {
            velocity_ += force;
        }
        return;
    }
    if (kinematic_) {
        return;
    }
    btRigidBody& rigid = *entry_->rigid;
    const btVector3 f = detail::ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            rigid.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet divides by the mass when it steps, so multiplying first cancels it: an
            // acceleration of 3 on mass 2 becomes a force of 6, and 6 / 2 is 3 again.
            rigid.applyCentralForce(f * mass_);
            break;
        case ForceMode::Impulse:
            rigid.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // setLinearVelocity does not apply the linear factor as the force and impulse calls
            // do. Without it here, a frozen axis would pick up speed.
            rigid.setLinearVelocity(rigid.getLinearVelocity() + f * rigid.getLinearFactor());
            break;
    }
    // Bullet does not move sleeping bodies, so the push would not show without this. It also
    // restarts the body's sleep timer.
    rigid.activate(true);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!Finite(*this, "torque", torque)) {
        return;
    }
    if (entry_ == nullptr) {
        // An angular impulse needs the inertia, which is not among the fields used here, so
        // outside the world only a direct velocity change is kept. AddForce can take Impulse too
        // because mass_ is enough for it.
        if (mode == ForceMode::VelocityChange) {
            angularVelocity_ += torque;
        }
        return;
    }
    if (kinematic_) {
        return;
    }
    btRigidBody& rigid = *entry_->rigid;
    const btVector3 t = detail::ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            rigid.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            // Turning this into a torque would take the inertia, so it is summed in the entry
            // instead; several calls add up.
            entry_->pendingAngularAcceleration += t;
            break;
        case ForceMode::Impulse:
            rigid.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            rigid.setAngularVelocity(rigid.getAngularVelocity() + t * rigid.getAngularFactor());
            break;
    }
    rigid.activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                                   ForceMode mode) {
    if (!Finite(*this, "force", force) || !Finite(*this, "position", worldPoint)) {
        return;
    }
    if (entry_ == nullptr || kinematic_) {
        // AddForce settles both cases: outside the world the point is ignored and no spin results,
        // and a kinematic body is left alone.
        AddForce(force, mode);
        return;
    }
    btRigidBody& rigid = *entry_->rigid;
    // Bullet expects the lever arm from the centre of mass, in world axes, not the point itself.
    const btVector3 arm = detail::ToBt(worldPoint) - rigid.getCenterOfMassPosition();
    const btVector3 f = detail::ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            rigid.applyForce(f, arm);
            break;
        case ForceMode::Acceleration:
            rigid.applyForce(f * mass_, arm);
            break;
        case ForceMode::Impulse:
            rigid.applyImpulse(f, arm);
            break;
        case ForceMode::VelocityChange:
            // Scaled by the mass so that the impulse gives the asked change: 3 on mass 2 is an
            // impulse of 6, which moves the centre of mass 3 faster. The spin it causes is scaled
            // along with it.
            rigid.applyImpulse(f * mass_, arm);
            break;
    }
    rigid.activate(true);
}

void Rigidbody::Sleep() {
    if (entry_ == nullptr || kinematic_) {
        return;
    }
    btRigidBody& rigid = *entry_->rigid;
    // The velocities are cleared first, so the body does not take up its old motion when it is
    // woken.
    rigid.setLinearVelocity(btVector3(0, 0, 0));
    rigid.setAngularVelocity(btVector3(0, 0, 0));
    rigid.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (entry_ != nullptr && !kinematic_) {
        entry_->rigid->activate(true);
    }
}

bool Rigidbody::IsSleeping() const {
    // A body that Bullet only wants to put to sleep still counts as awake.
    return entry_ != nullptr && entry_->rigid->getActivationState() == ISLAND_SLEEPING;
}

Vector3 Rigidbody::position() const {
    if (entry_ == nullptr) {
        return transform().position();
    }
    const btTransform& frame = entry_->rigid->getWorldTransform();
    // Bullet's origin is the centre of mass, so the turned offset is taken off to get back to the
    // object's own origin. With com (0, 1, 0), no rotation and a frame at (0, 3, 0), the position
    // is (0, 2, 0).
    return detail::FromBt(frame.getOrigin() - quatRotate(frame.getRotation(), entry_->com));
}

Quaternion Rigidbody::rotation() const {
    if (entry_ == nullptr) {
        return transform().rotation();
    }
    return detail::FromBt(entry_->rigid->getWorldTransform().getRotation());
}

void Rigidbody::SetPosition(const Vector3& position) {
    if (!Finite(*this, "position", position)) {
        return;
    }
    // The transform is written in both cases, and before the teleport, so it already holds the new
    // position when TeleportBody runs.
    transform().SetPosition(position);
    if (entry_ != nullptr) {
        ImplOf(*this).TeleportBody(*entry_);
    }
}

void Rigidbody::SetRotation(const Quaternion& rotation) {
    if (!detail::IsFinite(rotation)) {
        Log::Error("Rigidbody '" + Name() + "': rotation must be finite");
        return;
    }
    transform().SetRotation(rotation);
    if (entry_ != nullptr) {
        ImplOf(*this).TeleportBody(*entry_);
    }
}

void Rigidbody::MovePosition(const Vector3& position) {
    // Only a kinematic body in the world takes a target for later; any other is placed at once.
    if (entry_ == nullptr || !kinematic_) {
        SetPosition(position);
        return;
    }
    if (Finite(*this, "position", position)) {
        // The target waits in the entry and position() does not change yet. A second call before
        // it is used replaces the first.
        entry_->movePosition = detail::ToBt(position);
        entry_->hasMovePosition = true;
    }
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (entry_ == nullptr || !kinematic_) {
        SetRotation(rotation);
        return;
    }
    if (!detail::IsFinite(rotation)) {
        Log::Error("Rigidbody '" + Name() + "': rotation must be finite");
        return;
    }
    // The finite test lets any length through, while a Bullet rotation has to be a unit
    // quaternion.
    entry_->moveRotation = detail::ToBt(Quaternion::Normalize(rotation));
    entry_->hasMoveRotation = true;
}

}  // namespace Engine
