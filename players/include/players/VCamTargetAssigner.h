#pragma once

#include "camera/VirtualCamera.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

// Hands a target to the virtual camera on its own object: the camera follows and looks at it.
class VCamTargetAssigner : public Engine::Component {
public:
    Engine::VirtualCamera* virtualCamera() const { return _virtualCamera.get(); }

    // None clears both targets.
    void SetTarget(Engine::Transform* target);

    void OnCreate() override;

private:
    Engine::Ref<Engine::VirtualCamera> _virtualCamera;
};
