#pragma once

#include <string>
#include <utility>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Transform.h"

namespace GameKit {

// Turns its object to the rotation of a target after every frame, so labels face the camera.
// The target is set, or found: once, at the first frame, the first object with the target tag;
// whenever there is none, the main camera.
class LookAtTransform : public Engine::Component {
public:
    // A half turn about the vertical axis: a label's front then faces the camera that it copies.
    static Engine::Quaternion FlipForwardRotation() {
        return Engine::Quaternion::Euler(0.f, 180.f, 0.f);
    }

    Engine::Transform* target() const { return _target.get(); }
    void SetTarget(Engine::Transform* target) { _target = target; }
    const std::string& targetTag() const { return _targetTag; }
    void SetTargetTag(std::string tag) { _targetTag = std::move(tag); }
    bool targetMainCamera() const { return _targetMainCamera; }
    void SetTargetMainCamera(bool value) { _targetMainCamera = value; }
    bool flipForward() const { return _flipForward; }
    void SetFlipForward(bool value) { _flipForward = value; }

    // Looks for a target while there is none: with `init` by the target tag first, then the
    // main camera when allowed.
    void FindTarget(bool init);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnLateFrame() override;

private:
    Engine::Ref<Engine::Transform> _target;
    std::string _targetTag;
    bool _targetMainCamera = true;
    bool _flipForward = true;
    Engine::Ref<Engine::Transform> _transform;
};

}  // namespace GameKit
