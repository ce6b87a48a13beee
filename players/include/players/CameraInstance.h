#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"
#include "players/CameraRenderFlag.h"
#include "render/Camera.h"

namespace GameKit {

// Puts a camera under the camera manager's render mask: while the mask lacks a bit of this
// camera's flag, the camera clears nothing and draws nothing; otherwise it keeps the clear flags
// and culling mask it had when this component was enabled.
class CameraInstance : public Engine::Component {
public:
    // Scene data; the camera on the same object when not set.
    void SetCamera(Engine::Camera* camera);
    Engine::Camera* camera() const;
    CameraRenderFlag renderFlag() const { return _renderFlag; }
    void SetRenderFlag(CameraRenderFlag flag);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    // Stops or restores the camera for `mask`.
    void Apply(CameraRenderFlag mask);

private:
    struct CameraProperties {
        Engine::CameraClearFlags clearFlags = Engine::CameraClearFlags::Skybox;
        std::uint32_t cullingMask = 0xFFFFFFFFu;
    };

    void Save();
    void Restore();

    Engine::Ref<Engine::Camera> _camera;
    CameraRenderFlag _renderFlag = CameraRenderFlag::Game;
    CameraProperties _cameraProperies;
    bool _saved = false;
    std::uint64_t _maskToken = 0;
};

}  // namespace GameKit
