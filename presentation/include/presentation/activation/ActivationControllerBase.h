#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "presentation/activation/DelayedCall.h"

namespace UniActivation {

class ActivationControllerHub;

// One element that is active or inactive, possibly after a delay and through an animation. The
// configured state is applied when the controller is created; later changes are runtime ones.
// Delays count scaled game time and keep running while the controller's own object is hidden.
class ActivationControllerBase : public Engine::Component {
public:
    Engine::Event<ActivationControllerBase&> onActiveChange;
    Engine::Event<ActivationControllerBase&> onDeactivationEnd;
    Engine::Event<ActivationControllerBase&> onActivationEnd;

    // Scene configuration.
    bool active = false;
    float activeDelay = 0.f;
    float deactiveDelay = 0.f;

    bool Active() const { return active; }
    // A runtime change (delays and animations apply); setting the current state again does
    // nothing once the first change is behind.
    void SetActive(bool value);
    // The first state at once, without delay or animation.
    void SetFirstActiveState(bool value);
    void Activate(bool activate, bool setFirstState);

    bool FirstActive() const { return firstActive; }
    bool ActivationInProgress() const { return activationInProgress; }
    ActivationControllerHub* Hub() const;
    void SetActivationControllerHub(ActivationControllerHub* hub);
    bool HasPendingActivation() const { return pendingActivation_.IsPending(); }
    bool HasPendingDeactivation() const { return pendingDeactivation_.IsPending(); }

    void NotifyRuntimeActivationEnd();
    void NotifyRuntimeDeactivationEnd();

    void OnCreate() override;
    void OnDestroyed() override;

protected:
    virtual void OnSetFirstActiveState() = 0;
    virtual void OnActiveChange() = 0;
    virtual void OnActivationEnd() {}
    virtual void OnDeactivationEnd() {}
    virtual void OnAwake() {}

    bool activationInProgress = false;
    bool firstActive = true;
    Engine::Ref<ActivationControllerHub> activationControllerHub;

private:
    void RequestActivation();
    void RequestDeactivation();
    void ApplyActivation();
    void ApplyDeactivation();

    detail::DelayedCall pendingActivation_;
    detail::DelayedCall pendingDeactivation_;
    bool created_ = false;
};

}  // namespace UniActivation
