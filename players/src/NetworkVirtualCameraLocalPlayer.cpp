/*
 * Points a virtual camera at the local network player. Enabling subscribes to the shared
 * local-player notification and applies the current player at once, so one that arrived earlier is
 * still picked up. Each change resolves to a single transform, used both to follow and to look at.
 * With no local player the camera goes back to the targets it had when it was last assigned or
 * when OnCreate ran.
 */
#include "players/NetworkVirtualCameraLocalPlayer.h"

#include "engine/SceneObject.h"
#include "players/CameraTarget.h"
#include "players/NetworkPlayerController.h"

namespace GameKit {

void NetworkVirtualCameraLocalPlayer::SetCamera(Engine::VirtualCamera* camera) {
    _camera = camera;
    RememberInitialTargets();
}

Engine::VirtualCamera* NetworkVirtualCameraLocalPlayer::camera() const {
    return _camera.get();
}

void NetworkVirtualCameraLocalPlayer::RememberInitialTargets() {
    const Engine::VirtualCamera* camera = _camera.get();
    _initialFollow = camera != nullptr ? camera->follow() : nullptr;
    _initialLookAt = camera != nullptr ? camera->lookAt() : nullptr;
}

void NetworkVirtualCameraLocalPlayer::OnCreate() {
    // A camera given through SetCamera beforehand wins over one found on the same object.
    if (!_camera) {
        _camera = sceneObject().GetComponent<Engine::VirtualCamera>();
    }
    RememberInitialTargets();
}

void NetworkVirtualCameraLocalPlayer::OnEnable() {
    // Guards against a second subscription, whose token would overwrite the first and leave that
    // one impossible to remove.
    if (_registered) {
        return;
    }
    _registered = true;
    // The notification outlives every world: hold this component by reference.
    _token = NetworkPlayerController::onLocalPlayerChange.Add(
        [self =
             Engine::Ref<NetworkVirtualCameraLocalPlayer>(this)](NetworkPlayerController* player) {
            if (NetworkVirtualCameraLocalPlayer* follower = self.get()) {
                follower->OnLocalPlayerChange(player);
            }
        });
    OnLocalPlayerChange(NetworkPlayerController::localPlayer());
}

void NetworkVirtualCameraLocalPlayer::OnDisable() {
    if (!_registered) {
        return;
    }
    _registered = false;
    NetworkPlayerController::onLocalPlayerChange.Remove(_token);
    _token = 0;
}

void NetworkVirtualCameraLocalPlayer::OnLocalPlayerChange(NetworkPlayerController* localPlayer) {
    Engine::Transform* target = nullptr;
    if (localPlayer != nullptr) {
        const auto* marker = localPlayer->sceneObject().GetComponentInChildren<CameraTarget>();
        // A CameraTarget in the player's hierarchy picks the framed point; without one the
        // player's own transform is used.
        target = marker != nullptr ? &marker->transform() : &localPlayer->transform();
    }
    // A target that died since counts as changed, so the camera lets go of it.
    if (Engine::Ref<Engine::Transform>(target) == _target) {
        return;
    }
    _target = target;
    Engine::VirtualCamera* camera = _camera.get();
    if (camera == nullptr) {
        return;
    }
    if (target != nullptr) {
        camera->SetFollow(target);
        camera->SetLookAt(target);
    } else {
        camera->SetFollow(_initialFollow.get());
        camera->SetLookAt(_initialLookAt.get());
    }
}

}  // namespace GameKit
