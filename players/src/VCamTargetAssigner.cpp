/*
 * Makes the virtual camera on the same object follow and look at a given target, searching for the
 * camera again if it was not found at creation.
 */
#include "players/VCamTargetAssigner.h"

#include "engine/SceneObject.h"

void VCamTargetAssigner::OnCreate() {
    _virtualCamera = sceneObject().GetComponent<Engine::VirtualCamera>();
}

void VCamTargetAssigner::SetTarget(Engine::Transform* target) {
    if (!_virtualCamera) {
        // The camera may have joined the object after this component.
        _virtualCamera = sceneObject().GetComponent<Engine::VirtualCamera>();
    }
    if (Engine::VirtualCamera* camera = _virtualCamera.get()) {
        camera->SetFollow(target);
        camera->SetLookAt(target);
    }
}
