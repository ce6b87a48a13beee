#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

class Transform;
class World;

// How a follow offset is turned before it is added to the follow target's position.
enum class FollowSpace : std::uint8_t {
    World,          // as given
    TargetHeading,  // by the target's heading (yaw) only: behind a car stays behind it
    TargetLocal,    // by the target's full rotation
};

// A camera pose that follows one target and looks at another, each with damping. It moves only
// while it is the live camera of a VirtualCameraBrain, which then gives its pose to a Camera.
// Its own transform holds the pose.
class VirtualCamera : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

    Transform* follow() const;
    void SetFollow(Transform* target);
    Transform* lookAt() const;
    void SetLookAt(Transform* target);

    Vector3 followOffset() const { return followOffset_; }
    void SetFollowOffset(const Vector3& offset) { followOffset_ = offset; }
    FollowSpace followSpace() const { return followSpace_; }
    void SetFollowSpace(FollowSpace space) { followSpace_ = space; }
    // Added to the look-at target's position, in world space.
    Vector3 lookAtOffset() const { return lookAtOffset_; }
    void SetLookAtOffset(const Vector3& offset) { lookAtOffset_ = offset; }

    // Seconds in which the remaining distance (or angle) shrinks to 1/e of itself; 0 jumps
    // straight to the target pose. Negative or NaN values are refused with an error line.
    float positionDamping() const { return positionDamping_; }
    void SetPositionDamping(float seconds);
    float rotationDamping() const { return rotationDamping_; }
    void SetRotationDamping(float seconds);

    // The brain shows the live camera of highest priority (the latest enabled among equals).
    int priority() const { return priority_; }
    void SetPriority(int value) { priority_ = value; }
    // Vertical, in degrees; kept within (0, 179].
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);

    // Where the follow target wants the camera (its own position without one).
    Vector3 DesiredPosition() const;
    // Looking from `from` at the look-at target (its own rotation without one).
    Quaternion DesiredRotation(const Vector3& from) const;

    // Moves the pose towards the targets by `deltaTime` seconds of damping; right after Snap()
    // it jumps there.
    void UpdateCameraState(float deltaTime);
    void Snap() { snap_ = true; }

    // Enabled virtual cameras of `world`, in the order they were enabled.
    static std::vector<VirtualCamera*> Enabled(const World& world);

private:
    Ref<Transform> follow_;
    Ref<Transform> lookAt_;
    Vector3 followOffset_{0.f, 5.f, -10.f};
    FollowSpace followSpace_ = FollowSpace::TargetHeading;
    Vector3 lookAtOffset_;
    float positionDamping_ = 0.3f;
    float rotationDamping_ = 0.2f;
    int priority_ = 10;
    float fieldOfView_ = 60.f;
    bool snap_ = true;
};

// On a scene object with a Camera: every late frame it picks the live virtual camera, advances
// it and puts the camera at its pose with its field of view. A newly chosen virtual camera cuts
// in (no blend).
class VirtualCameraBrain : public Component {
public:
    void OnLateFrame() override;
    // One step now, as the late frame does.
    void ManualUpdate(float deltaTime);

    VirtualCamera* activeCamera() const { return active_.get(); }

private:
    Ref<VirtualCamera> active_;
};

}  // namespace Engine
