/*
 * Gives its object the target's rotation every late frame, so it stands parallel to the target
 * instead of turning towards it. The first frame looks for a tagged object and then the main
 * camera.
 */
#include "players/LookAtTransform.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "render/Camera.h"

namespace GameKit {

void LookAtTransform::OnCreate() {
    _transform = &transform();
}

void LookAtTransform::OnFirstFrame() {
    FindTarget(true);
}

void LookAtTransform::FindTarget(bool init) {
    if (_target) {
        return;
    }
    if (init && !_targetTag.empty()) {
        if (Engine::SceneObject* tagged = world().FindWithTag(_targetTag)) {
            _target = &tagged->transform();
            return;
        }
    }
    if (_targetMainCamera) {
        if (Engine::Camera* main = Engine::Camera::Main(world())) {
            _target = &main->transform();
        }
    }
}

void LookAtTransform::OnLateFrame() {
    if (!_target) {
        // Repeated every frame while there is no target, but with the main camera only; the tag is
        // tried once.
        FindTarget(false);
    }
    const Engine::Transform* target = _target.get();
    Engine::Transform* own = _transform.get();
    if (target == nullptr || own == nullptr) {
        return;
    }
    const Engine::Quaternion rotation = target->rotation();
    // Multiplied on the right, the flip turns about the target's own axes.
    own->SetRotation(_flipForward ? rotation * FlipForwardRotation() : rotation);
}

}  // namespace GameKit
