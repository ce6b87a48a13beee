#pragma once

#include <cstdint>

#include "camera/VirtualCamera.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace GameKit {

class NetworkPlayerController;

// Points a virtual camera at the local player's car: at its first CameraTarget, else at the car
// itself. Without a local car the camera goes back to the targets it had at the start.
class NetworkVirtualCameraLocalPlayer : public Engine::Component {
public:
    // Scene data; the virtual camera on the same object when not set. Its current targets become
    // the ones to return to.
    void SetCamera(Engine::VirtualCamera* camera);
    Engine::VirtualCamera* camera() const;
    // The current local-player target; none without a local car.
    Engine::Transform* target() const { return _target.get(); }
    Engine::Transform* initialFollow() const { return _initialFollow.get(); }
    Engine::Transform* initialLookAt() const { return _initialLookAt.get(); }

    void OnLocalPlayerChange(NetworkPlayerController* localPlayer);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void RememberInitialTargets();

    Engine::Ref<Engine::VirtualCamera> _camera;
    bool _registered = false;
    std::uint64_t _token = 0;
    Engine::Ref<Engine::Transform> _initialFollow;
    Engine::Ref<Engine::Transform> _initialLookAt;
    Engine::Ref<Engine::Transform> _target;
};

}  // namespace GameKit
