/*
 * Picks one virtual camera per world and moves the real camera to its pose. Virtual cameras enter
 * a shared registry when enabled and leave it when disabled; in each late frame the brain takes
 * the best one from Enabled, lets it advance its own transform in UpdateCameraState, then copies
 * that pose and the field of view. Virtual cameras that are not chosen stand still, so a change of
 * camera goes through Snap, which makes the next update jump to the target pose.
 */
#include "camera/VirtualCamera.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "render/Camera.h"

namespace Engine {

namespace {

// Enabled virtual cameras of every world, in enable order; the brain filters by world. Held by
// reference so that a world torn down without disable handlers leaves nothing dangling.
std::vector<Ref<VirtualCamera>>& Registry() {
    static std::vector<Ref<VirtualCamera>> cameras;
    return cameras;
}

bool ValidDamping(float seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0.f) {
        Log::Error(std::string("VirtualCamera: ") + what + " damping " + std::to_string(seconds) +
                   " refused");
        return false;
    }
    return true;
}

// Share of the remaining way covered in `dt` seconds.
float Approach(float damping, float dt) {
    if (damping <= 0.f) {
        return 1.f;
    }
    return 1.f - std::exp(-std::max(dt, 0.f) / damping);
}

}  // namespace

void VirtualCamera::OnEnable() {
    auto& cameras = Registry();
    // Removing an earlier entry of this camera rules out duplicates and moves it to the end, which
    // is what makes the latest enabled win among equal priorities.
    std::erase_if(cameras, [this](const Ref<VirtualCamera>& c) { return !c || c.get() == this; });
    cameras.emplace_back(this);
}

void VirtualCamera::OnDisable() {
    std::erase_if(Registry(),
                  [this](const Ref<VirtualCamera>& c) { return !c || c.get() == this; });
}

// The pointers are plain ones taken from the registry at this moment, so use them at once instead
// of keeping them.
std::vector<VirtualCamera*> VirtualCamera::Enabled(const World& world) {
    std::vector<VirtualCamera*> out;
    for (const Ref<VirtualCamera>& ref : Registry()) {
        VirtualCamera* camera = ref.get();
        if (camera != nullptr && &camera->sceneObject().world() == &world &&
            camera->isActiveAndEnabled()) {
            out.push_back(camera);
        }
    }
    return out;
}

Transform* VirtualCamera::follow() const {
    return follow_.get();
}

void VirtualCamera::SetFollow(Transform* target) {
    follow_ = target;
}

Transform* VirtualCamera::lookAt() const {
    return lookAt_.get();
}

void VirtualCamera::SetLookAt(Transform* target) {
    lookAt_ = target;
}

void VirtualCamera::SetPositionDamping(float seconds) {
    if (ValidDamping(seconds, "position")) {
        positionDamping_ = seconds;
    }
}

void VirtualCamera::SetRotationDamping(float seconds) {
    if (ValidDamping(seconds, "rotation")) {
        rotationDamping_ = seconds;
    }
}

void VirtualCamera::SetFieldOfView(float degrees) {
    // A NaN or infinite value is ignored without a log line and the old angle stays.
    if (std::isfinite(degrees)) {
        fieldOfView_ = std::clamp(degrees, 1e-3f, 179.f);
    }
}

Vector3 VirtualCamera::DesiredPosition() const {
    const Transform* target = follow();
    if (target == nullptr) {
        return transform().position();
    }
    Vector3 offset = followOffset_;
    switch (followSpace_) {
        case FollowSpace::World:
            break;
        case FollowSpace::TargetHeading: {
            const Vector3 f = target->forward();
            // Looking straight up or down has no heading: keep the offset as it is.
            if (f.x * f.x + f.z * f.z > 1e-8f) {
                // The angle is measured from +z towards +x: a forward of (1, 0, 0) gives 90
                // degrees. Pitch and roll drop out, so a target on a slope does not tilt the
                // offset.
                const float yaw = std::atan2(f.x, f.z) * Mathf::Rad2Deg;
                offset = Quaternion::Euler(0.f, yaw, 0.f) * offset;
            }
            break;
        }
        case FollowSpace::TargetLocal:
            offset = target->rotation() * offset;
            break;
    }
    return target->position() + offset;
}

Quaternion VirtualCamera::DesiredRotation(const Vector3& from) const {
    const Transform* target = lookAt();
    if (target == nullptr) {
        return transform().rotation();
    }
    const Vector3 direction = target->position() + lookAtOffset_ - from;
    // Closer than about 1e-5 units there is no usable direction, so the camera keeps its rotation.
    if (direction.SqrMagnitude() < 1e-10f) {
        return transform().rotation();
    }
    return Quaternion::LookRotation(direction, Vector3::up());
}

void VirtualCamera::UpdateCameraState(float deltaTime) {
    Transform& t = transform();
    // Taken and cleared at once, so a snap lasts for exactly one update.
    const bool jump = snap_;
    snap_ = false;
    const Vector3 current = t.position();
    const Vector3 position = Vector3::LerpUnclamped(
        current, DesiredPosition(), jump ? 1.f : Approach(positionDamping_, deltaTime));
    // Aims from the new position, not the old one; otherwise the view would trail the look-at
    // target by one step of movement.
    const Quaternion rotation =
        Quaternion::Slerp(t.rotation(), DesiredRotation(position),
                          jump ? 1.f : Approach(rotationDamping_, deltaTime));
    t.SetPositionAndRotation(position, rotation);
}

void VirtualCameraBrain::OnLateFrame() {
    ManualUpdate(Time::deltaTime());
}

void VirtualCameraBrain::ManualUpdate(float deltaTime) {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* camera : VirtualCamera::Enabled(sceneObject().world())) {
        // The list is in enable order, so >= lets a later camera replace an earlier one of equal
        // priority.
        if (best == nullptr || camera->priority() >= best->priority()) {
            best = camera;
        }
    }
    if (best == nullptr) {
        // Without a live camera the real one stays where it is. Forgetting the last choice means
        // that even the same virtual camera cuts in when it returns.
        active_.Reset();
        return;
    }
    if (best != active_.get()) {
        // Must come before the update below, or the new camera would glide in from wherever it
        // last stood.
        best->Snap();
        active_ = best;
    }
    best->UpdateCameraState(deltaTime);
    const Transform& pose = best->transform();
    transform().SetPositionAndRotation(pose.position(), pose.rotation());
    if (auto* camera = sceneObject().GetComponent<Camera>()) {
        camera->SetFieldOfView(best->fieldOfView());
    }
}

}  // namespace Engine
