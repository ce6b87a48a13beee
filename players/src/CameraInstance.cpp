/*
 * Blanks a camera while its flag falls outside the shared render mask and gives it its own clear
 * flags and culling mask back otherwise. Enabling saves those settings, subscribes to mask changes
 * and joins the manager's list; disabling takes these steps back and restores the camera.
 */
#include "players/CameraInstance.h"

#include "engine/SceneObject.h"
#include "players/CameraManager.h"

namespace GameKit {

void CameraInstance::SetCamera(Engine::Camera* camera) {
    if (camera == _camera.get()) {
        return;
    }
    // The old camera gets its settings back before the swap, and the new one's are saved before
    // Apply can blank it. Saving after Apply could record the blanked values as the originals.
    const bool active = isActiveAndEnabled();
    if (active) {
        Restore();
    }
    _camera = camera;
    if (active) {
        Save();
        Apply(CameraManager::renderMask());
    }
}

Engine::Camera* CameraInstance::camera() const {
    return _camera.get();
}

void CameraInstance::SetRenderFlag(CameraRenderFlag flag) {
    _renderFlag = flag;
    if (isActiveAndEnabled()) {
        Apply(CameraManager::renderMask());
    }
}

void CameraInstance::OnCreate() {
    if (!_camera) {
        _camera = sceneObject().GetComponent<Engine::Camera>();
    }
}

void CameraInstance::OnEnable() {
    Save();
    // The notification outlives every world: hold this component by reference.
    _maskToken = CameraManager::onCameraRenderMaskChange.Add(
        [self = Engine::Ref<CameraInstance>(this)](CameraRenderFlag mask) {
            if (CameraInstance* instance = self.get()) {
                instance->Apply(mask);
            }
        });
    // The subscription reports later changes only, so the mask in force now is applied by hand.
    Apply(CameraManager::renderMask());
    CameraManager::Add(this);
}

void CameraInstance::OnDisable() {
    CameraManager::Remove(this);
    CameraManager::onCameraRenderMaskChange.Remove(_maskToken);
    _maskToken = 0;
    // Last, once no mask change can reach this component and blank the camera again.
    Restore();
}

void CameraInstance::Save() {
    Engine::Camera* camera = _camera.get();
    // Stays false without a camera, which keeps Restore from writing values that were never read.
    _saved = camera != nullptr;
    if (_saved) {
        _cameraProperies.clearFlags = camera->clearFlags();
        _cameraProperies.cullingMask = camera->cullingMask();
    }
}

void CameraInstance::Restore() {
    Engine::Camera* camera = _camera.get();
    if (camera != nullptr && _saved) {
        camera->SetClearFlags(_cameraProperies.clearFlags);
        camera->SetCullingMask(_cameraProperies.cullingMask);
    }
}

void CameraInstance::Apply(CameraRenderFlag mask) {
    Engine::Camera* camera = _camera.get();
    if (camera == nullptr) {
        return;
    }
    if (HasBitOutside(_renderFlag, mask)) {
        camera->SetClearFlags(Engine::CameraClearFlags::Nothing);
        camera->SetCullingMask(0);
    } else {
        Restore();
    }
}

}  // namespace GameKit
