#pragma once

#include "engine/Event.h"
#include "engine/Object.h"
#include "presentation/activation/ActivationControllerBase.h"

namespace UniActivation {

class Activator;

// Gives the slave activator the master's selected index whenever this controller changes.
class ActivationController_Activator_Link : public ActivationControllerBase {
public:
    Engine::Ref<Activator> activator_master;
    Engine::Ref<Activator> activator_slave;

protected:
    void OnSetFirstActiveState() override { Apply(); }
    void OnActiveChange() override { Apply(); }

private:
    void Apply();
};

// Shows its object with its own state, but keeps it while the master is still animating in.
class ActivationController_Animator_Slave : public ActivationControllerBase {
public:
    Engine::Ref<ActivationControllerBase> master;

    void OnDestroyed() override;

protected:
    void OnAwake() override;
    void OnSetFirstActiveState() override { Apply(); }
    void OnActiveChange() override { Apply(); }

private:
    void Apply();

    Engine::Ref<ActivationControllerBase> subscribedMaster_;
    Engine::Event<ActivationControllerBase&>::Token masterToken_ = 0;
};

}  // namespace UniActivation
